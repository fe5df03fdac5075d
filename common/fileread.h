/*
 * fileread.h - how the file sums read one file, or one piece of a large
 * one (fileread.cpp).  Internal to the file sums: the scheduler
 * (filesums.cpp) calls these, and they know nothing of its queue, of its
 * workers or of the other pieces of a file.
 */
#ifndef KARVEX_FILEREAD_H
#define KARVEX_FILEREAD_H

#include "filesums.h"       /* FILESUM, and through it kittune.h */
#include "kitext.h"         /* KITFILEID */

/*
 * SumFile - the one way a file is read whole: pszPath opened, read to its
 * end through that one handle, its CRC, size, fOpened and ulRc into *pSum;
 * fSizes: a file that does not open is sized by its path.  pbBuf holds
 * FILESUMS_BUFFER bytes.  SumOpen and SumRest, with nothing between.
 */
void SumFile(PCSZ pszPath, BOOL fSizes, unsigned char *pbBuf, FILESUM *pSum);

/* A file open for its first reader, and its sum so far; the thread that
 * opened it alone reads and closes it (a handle never passes to another). */
typedef struct _SUMREAD {
    HFILE     hf;
    LONGLONG  llEndAtOpen;  /* where the open saw the end, -1: not known */
    ULONG     ulCrc;        /* of the bytes read so far */
    ULONGLONG cbRead;       /* bytes read so far, from the first */
    ULONGLONG cbAsked;      /* the bytes the reads so far asked for, from the first */
    APIRET    rc;           /* the move or read that failed, else NO_ERROR */
} SUMREAD;

/*
 * The steps of SumFile, for the scheduler to split a large file between
 * them.  SumOpen opens pszPath as SumFile does and reads its first
 * FILESUMS_BUFFER bytes at most; FALSE when it did not open, *pSum then
 * final (CRC 0, the open's code, a size by path when fSizes), TRUE with the
 * file open in *pRead, fOpened set in *pSum.  SumEndOf: where the open file
 * ends now, into *pllEnd, only when its first read filled the buffer (a
 * shorter one met the end); FALSE otherwise, or when the end could not be
 * told (the move's code is then the file's, and nothing more is read).
 * SumIdentity: which file the handle holds.  SumOnTo reads on to cbTo
 * bytes from the first at most.  SumRest reads on to the end when the last
 * read got all it asked (and none failed), closes the file, and puts its
 * CRC, size and code into *pSum.  SumClose closes it alone, when its sum
 * was made another way.  pbBuf holds FILESUMS_BUFFER bytes.
 */
BOOL SumOpen(PCSZ pszPath, BOOL fSizes, unsigned char *pbBuf, SUMREAD *pRead, FILESUM *pSum);
BOOL SumEndOf(SUMREAD *pRead, LONGLONG *pllEnd);
BOOL SumIdentity(const SUMREAD *pRead, KITFILEID *pid);
void SumOnTo(SUMREAD *pRead, ULONGLONG cbTo, unsigned char *pbBuf);
void SumRest(SUMREAD *pRead, unsigned char *pbBuf, FILESUM *pSum);
void SumClose(SUMREAD *pRead);

/*
 * SumPiece - piece iPiece of a large file through a handle of its own: at
 * most FILESUMS_PIECE bytes from its start, the last piece (fLast) to the
 * end of the file.  The name must still lead to the file the first open
 * found (*pidFirst): when it leads to another, or to none, nothing is read
 * and *pfElsewhere is TRUE.  Returns the code of the move or the read that
 * failed, NO_ERROR when none did.  pbBuf holds FILESUMS_BUFFER bytes.
 */
APIRET SumPiece(PCSZ pszPath, ULONG iPiece, BOOL fLast, const KITFILEID *pidFirst,
                unsigned char *pbBuf, ULONG *pulCrc, ULONGLONG *pcbRead, BOOL *pfElsewhere);

/* For the tests: pfnHook(pszPath) is called by SumOpen just after a file
 * opens, before its first byte is read (NULL: none), so that a test may
 * change the file at that moment rather than wait for it. */
void SumFileHookAfterOpen(void (*pfnHook)(PCSZ pszPath));

#endif

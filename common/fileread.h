/*
 * fileread.h - how the file sums read one file (fileread.cpp), and the two
 * calls by which a worker hands the rest of a large file to the others
 * (filesums.cpp).  Internal to the file sums.
 */
#ifndef KARVEX_FILEREAD_H
#define KARVEX_FILEREAD_H

#include "filesums.h"       /* FILESUM, and through it kittune.h */
#include "kitext.h"         /* KITFILEID */

/* A queued entry of the scheduler's; the reader only hands it back. */
struct _SLOT;

/*
 * SumFile - the one way a file is read: pszPath opened, read to its end,
 * its CRC, size, fOpened and ulRc into *pSum; fSizes: a file that does not open
 * is sized by its path.  pSplit, when not NULL, is the slot of a worker
 * that may split a large file: the file's first piece is then summed here
 * and the rest left to the workers.  Returns FALSE when *pSum is not final
 * yet (pieces still to be read), TRUE when it is.  pbBuf holds
 * FILESUMS_BUFFER bytes.
 */
BOOL SumFile(PCSZ pszPath, BOOL fSizes, struct _SLOT *pSplit, unsigned char *pbBuf,
             FILESUM *pSum);

/*
 * SumPiece - piece iPiece of a split file through a handle of its own: at
 * most FILESUMS_PIECE bytes from its start, the last piece (fLast) to the
 * end of the file.  The name must still lead to the file the first open
 * found (*pidFirst): when it leads to another, or to none, nothing is read
 * and *pfElsewhere is TRUE, for the first piece's worker to read the rest
 * through its own handle as one reader would.  Returns the code of the
 * move or the read that failed, NO_ERROR when none did.  pbBuf holds
 * FILESUMS_BUFFER bytes.
 */
APIRET SumPiece(PCSZ pszPath, ULONG iPiece, BOOL fLast, const KITFILEID *pidFirst,
                unsigned char *pbBuf, ULONG *pulCrc, ULONGLONG *pcbRead, BOOL *pfElsewhere);

/* The scheduler's (filesums.cpp): OfferPieces makes pieces 1 and up of the
 * slot's file, whose end is llEnd and which the first open found to be
 * *pidFirst, open to every worker (FALSE when it cannot: the file is then
 * read whole).  AwaitPieces, on the worker of piece 0 once it has read it
 * (ulCrc, cbRead, rc), waits until every other piece is read, reading
 * pieces meanwhile; TRUE with the file joined into the slot's sum, FALSE
 * when some piece found the name elsewhere, and the caller then reads the
 * rest through the handle of piece 0.  Only the worker that holds the
 * first handle reads through it: a handle is never passed to another
 * thread. */
BOOL OfferPieces(struct _SLOT *pSlot, LONGLONG llEnd, const KITFILEID *pidFirst);
BOOL AwaitPieces(struct _SLOT *pSlot, ULONG ulCrc, ULONGLONG cbRead, APIRET rc,
                 unsigned char *pbBuf);

/* For the tests: pfnHook(pszPath) is called by SumFile just after a file
 * opens, before any piece of it is offered (NULL: none), so that a test
 * may change the file at that moment rather than wait for it. */
void SumFileHookAfterOpen(void (*pfnHook)(PCSZ pszPath));

#endif

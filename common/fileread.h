/*
 * fileread.h - how the file sums read one file (fileread.cpp), and the two
 * calls by which a worker hands the rest of a large file to the others
 * (filesums.cpp).  Internal to the file sums.
 */
#ifndef KARVEX_FILEREAD_H
#define KARVEX_FILEREAD_H

#include "filesums.h"       /* FILESUM, and through it kittune.h */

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
 * end of the file.  Returns the code of the open, the move or the read
 * that failed, NO_ERROR when none did: the one reader's handle still reads
 * a file that no longer opens by its name, so a piece that cannot be had
 * is a file not read whole, not a file cut there.  pbBuf holds
 * FILESUMS_BUFFER bytes.
 */
APIRET SumPiece(PCSZ pszPath, ULONG iPiece, BOOL fLast, unsigned char *pbBuf, ULONG *pulCrc,
                ULONGLONG *pcbRead);

/* The scheduler's (filesums.cpp): OfferPieces makes pieces 1 and up of the
 * slot's file, whose end is llEnd, open to every worker (FALSE when it
 * cannot: the file is then read whole); FinishPiece records one piece,
 * with the code its read ended on, and is TRUE when it was the last, the
 * file then joined. */
BOOL OfferPieces(struct _SLOT *pSlot, LONGLONG llEnd);
BOOL FinishPiece(struct _SLOT *pSlot, ULONG iPiece, ULONG ulCrc, ULONGLONG cbRead, APIRET rc);

#endif

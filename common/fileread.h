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
 * its CRC, size and fOpened into *pSum; fSizes: a file that does not open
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
 * end of the file.  A file that no longer opens gives a piece of 0 bytes.
 * pbBuf holds FILESUMS_BUFFER bytes.
 */
void SumPiece(PCSZ pszPath, ULONG iPiece, BOOL fLast, unsigned char *pbBuf, ULONG *pulCrc,
              ULONGLONG *pcbRead);

/* The scheduler's (filesums.cpp): OfferPieces makes pieces 1 and up of the
 * slot's file, whose end is llEnd, open to every worker (FALSE when it
 * cannot: the file is then read whole); FinishPiece records one piece and
 * is TRUE when it was the last, the file then joined. */
BOOL OfferPieces(struct _SLOT *pSlot, LONGLONG llEnd);
BOOL FinishPiece(struct _SLOT *pSlot, ULONG iPiece, ULONG ulCrc, ULONGLONG cbRead);

#endif

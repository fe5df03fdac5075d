/*
 * linein.h - a text file read a block at a time and handed out a line at a
 * time, with every block read also given to a digest when one is named:
 * what is proven of a file is then the bytes its reader parsed, not a
 * second reading that something could have changed in between.  The
 * stream is opened as bytes ("rb") and a text file's CR LF is made LF
 * here, as a text stream makes it, so that the digest sees the bytes on
 * the disk and the parser the lines it always saw.
 */
#ifndef KARVEX_LINEIN_H
#define KARVEX_LINEIN_H

#include <stdio.h>
#include "os2def.h"
#include "kittune.h"
#include "seal.h"

typedef struct _LINEIN {
    FILE         *pf;
    SEALDIGEST   *pDigest;              /* every block read, or NULL */
    BOOL          fText;                /* CR LF handed out as LF */
    BOOL          fHeldCr;              /* a CR ended the last block read */
    size_t        ib;                   /* next byte of ab */
    size_t        cb;                   /* bytes in ab */
    unsigned char ab[CSV_READ_BLOCK];
} LINEIN;

/* Starts reading pf (a stream of bytes) into *pIn, each block given to
 * pDigest (or none); with fText, CR LF is handed out as LF. */
void LineInStart(LINEIN *pIn, FILE *pf, BOOL fText, SEALDIGEST *pDigest);
/* One read of the file, as fgets makes it: at most cbLine - 1 characters,
 * stopping after a line feed, then a NUL.  The number of characters read,
 * a NUL byte of the file among them; 0 at the end (or at a read error,
 * which the stream keeps for ferror). */
size_t LineInRead(LINEIN *pIn, PSZ pszLine, size_t cbLine);
/* Reads the rest of the file, for its digest, when its lines are no
 * longer wanted. */
void LineInDrain(LINEIN *pIn);

#endif

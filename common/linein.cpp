/*
 * linein.cpp - lines of a file read a block at a time (linein.h).
 *
 * A character at a time through the stream would take and drop its lock
 * for every byte of a capsule's million lines.  The count of a line is
 * kept rather than taken with strlen, so a NUL byte in a damaged file
 * stays a character of its line instead of hiding the rest of it.
 */
#include <string.h>

#include "linein.h"

/* LineInStart - see linein.h. */
void LineInStart(LINEIN *pIn, FILE *pf, BOOL fText, SEALDIGEST *pDigest)
{
    pIn->pf = pf;
    pIn->pDigest = pDigest;
    pIn->fText = fText;
    pIn->fHeldCr = FALSE;
    pIn->ib = pIn->cb = 0;
}

/*
 * FillBlock - the next block of the file, its bytes given to the digest as
 * read; for a text file, CR LF made LF in place, and a CR that ends the
 * block held for the next, whose first byte decides it.  FALSE at the end.
 */
static BOOL FillBlock(LINEIN *pIn)
{
    size_t cbHeld = pIn->fHeldCr ? 1 : 0;
    size_t cbRaw;
    size_t cb;

    pIn->ib = 0;
    if (cbHeld > 0)
        pIn->ab[0] = '\r';
    cbRaw = fread(pIn->ab + cbHeld, 1, sizeof pIn->ab - cbHeld, pIn->pf);
    if (pIn->pDigest != NULL)
        SealDigestAdd(pIn->pDigest, pIn->ab + cbHeld, cbRaw);
    cb = cbHeld + cbRaw;
    pIn->fHeldCr = FALSE;
    if (pIn->fText) {
        size_t i;
        size_t j = 0;

        for (i = 0; i < cb; i++) {
            if (pIn->ab[i] == '\r') {
                if (i + 1 < cb && pIn->ab[i + 1] == '\n')
                    continue;
                if (i + 1 == cb && cbRaw > 0) {
                    pIn->fHeldCr = TRUE;
                    break;
                }
            }
            pIn->ab[j++] = pIn->ab[i];
        }
        cb = j;
    }
    pIn->cb = cb;
    return cb > 0 || pIn->fHeldCr;
}

/* LineInRead - see linein.h. */
size_t LineInRead(LINEIN *pIn, PSZ pszLine, size_t cbLine)
{
    size_t cch = 0;

    while (cch + 1 < cbLine) {
        if (pIn->ib == pIn->cb && !FillBlock(pIn))
            break;
        size_t cbTake = pIn->cb - pIn->ib;
        if (cbTake > cbLine - 1 - cch)
            cbTake = cbLine - 1 - cch;
        const unsigned char *pbFrom = pIn->ab + pIn->ib;
        const void *pvEnd = memchr(pbFrom, '\n', cbTake);
        if (pvEnd != NULL)
            cbTake = (size_t)((const unsigned char *)pvEnd - pbFrom) + 1;
        memcpy(pszLine + cch, pbFrom, cbTake);
        cch += cbTake;
        pIn->ib += cbTake;
        if (pvEnd != NULL)
            break;
    }
    pszLine[cch] = '\0';
    return cch;
}

/* LineInDrain - see linein.h. */
void LineInDrain(LINEIN *pIn)
{
    while (FillBlock(pIn))
        ;
    pIn->ib = pIn->cb;
}

/*
 * fileread.cpp - how the file sums read one file, in either mode (SumFile),
 * or a piece of a large one (SumPiece):
 *   - It is opened for reading with KitOpenRead, DosOpen's own open.
 *     Only a regular file opens: the host layer refuses a folder, pipe,
 *     socket or device found under the name, at once and without waiting.
 *     That is the one "regular files only" rule.
 *   - It is read through that one handle from its first byte to its end,
 *     and its size is the number of bytes read: the size and the CRC
 *     describe the same bytes, whatever happens to the file while it is
 *     read (a file that grows is recorded as far as it was read).  A read
 *     that fails (an I/O error, not the end of the file) ends the read
 *     there, and its return code comes back in ulRc: the bytes before it
 *     are not the file, and a size and CRC of them would later pass for a
 *     change.  The size is never asked before the read, so no file is sized
 *     at one moment and read at another.  Where the open saw the file end
 *     is only a witness: a read that comes back short exactly there has
 *     met the end, and the read that would only say so is not made (a
 *     short read anywhere else, as a network drive may give, reads on).
 *   - A file that does not open has CRC 0, the open's return code in ulRc
 *     and, when the caller wants sizes, the size a path query gives (a file
 *     that may be listed but not read keeps its true size).
 *   - A large file may be read in steps (SumOpen, SumOnTo, SumRest) and
 *     in pieces (SumPiece), for the scheduler to spread one file over
 *     several workers: which pieces there are, who reads them and how they
 *     are joined is the scheduler's (filesums.cpp).  A piece is read
 *     through a handle of its own, opened by the name and used only when
 *     it is the file the first open found (KitFileIdentity); otherwise it
 *     reads nothing and says so.  A piece that reads short has met the
 *     file's end, as a whole read does.
 *
 * Nothing here waits on another thread or knows of one: each call reads
 * through the handles its own thread opened.
 */
#include "fileread.h"

#include "crc32.h"
#include "doscalls.h"
#include "dosfile.h"
#include "fsquery.h"
#include "kitext.h"

/* SumFileHookAfterOpen's hook, or NULL. */
static void (*g_pfnAfterOpen)(PCSZ pszPath) = NULL;

/* SumFileHookAfterOpen - see fileread.h. */
void SumFileHookAfterOpen(void (*pfnHook)(PCSZ pszPath))
{
    g_pfnAfterOpen = pfnHook;
}

/*
 * OpenToRead - the file as a read-only handle, and where the open saw it
 * end (-1 when unknown); the open's code, NO_ERROR when it opened.
 */
static APIRET OpenToRead(PCSZ pszPath, ULONG fsHints, HFILE *phf, LONGLONG *pllEndAtOpen)
{
    return KitOpenRead(pszPath, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | fsHints, phf,
                       pllEndAtOpen);
}

/* How far the end the open saw lies past llHere, or -1 when it is not
 * known or already passed. */
static LONGLONG LeftAtOpen(LONGLONG llEndAtOpen, LONGLONG llHere)
{
    return llEndAtOpen >= llHere ? llEndAtOpen - llHere : -1;
}

/*
 * SumHandle - continues ulCrc over at most cbMax bytes from the handle's
 * place, or to end of file when fToEnd, adding the bytes read to *pcbRead.
 * llLeftAtOpen is how far from that place the open saw the end (-1: not
 * known): a read short of what it asked that ends exactly there ends the
 * sum.  A read that fails ends the sum and leaves its code in *prc, which
 * is otherwise not touched.  pbBuf holds FILESUMS_BUFFER bytes.
 */
static ULONG SumHandle(HFILE hf, ULONG ulCrc, ULONGLONG cbMax, BOOL fToEnd, LONGLONG llLeftAtOpen,
                       unsigned char *pbBuf, ULONGLONG *pcbRead, APIRET *prc)
{
    ULONGLONG cbDone = 0;

    while (fToEnd || cbDone < cbMax) {
        ULONG cbWant = FILESUMS_BUFFER;
        if (!fToEnd && cbMax - cbDone < cbWant)
            cbWant = (ULONG)(cbMax - cbDone);
        ULONG cb = 0;
        APIRET rc = DosRead(hf, pbBuf, cbWant, &cb);
        if (rc != NO_ERROR) {
            *prc = rc;
            break;
        }
        if (cb == 0)
            break;
        ulCrc = Crc32Update(ulCrc, pbBuf, cb);
        cbDone += cb;
        if (cb < cbWant && llLeftAtOpen >= 0 && cbDone == (ULONGLONG)llLeftAtOpen)
            break;
    }
    *pcbRead += cbDone;
    return ulCrc;
}

/*
 * EndOfOpenFile - the end of the open file into *pllEnd, the handle left
 * at llHere.  Returns the code of the move that failed: the end cannot be
 * told, or the handle could not be put back and a read from it would not
 * go on where the last one stopped.
 */
static APIRET EndOfOpenFile(HFILE hf, LONGLONG llHere, LONGLONG *pllEnd)
{
    APIRET rc = DosSetFilePtrL(hf, 0, FILE_END, pllEnd);

    if (rc == NO_ERROR)
        rc = DosSetFilePtrL(hf, llHere, FILE_BEGIN, NULL);
    return rc;
}

/*
 * SumOpen - see fileread.h.
 */
BOOL SumOpen(PCSZ pszPath, BOOL fSizes, unsigned char *pbBuf, SUMREAD *pRead, FILESUM *pSum)
{
    pSum->ulCrc = 0;
    pSum->llSize = 0;
    pSum->ulRc = OpenToRead(pszPath, 0, &pRead->hf, &pRead->llEndAtOpen);
    pSum->fOpened = pSum->ulRc == NO_ERROR;
    if (!pSum->fOpened) {
        if (fSizes)
            pSum->llSize = QueryFileSize(pszPath);
        return FALSE;
    }
    if (g_pfnAfterOpen != NULL)
        g_pfnAfterOpen(pszPath);
    pRead->cbRead = 0;
    pRead->rc = NO_ERROR;
    pRead->ulCrc = 0;
    SumOnTo(pRead, FILESUMS_BUFFER, pbBuf);
    return TRUE;
}

/*
 * SumEndOf - see fileread.h.
 */
BOOL SumEndOf(SUMREAD *pRead, LONGLONG *pllEnd)
{
    if (pRead->cbRead != FILESUMS_BUFFER || pRead->rc != NO_ERROR)
        return FALSE;
    pRead->rc = EndOfOpenFile(pRead->hf, (LONGLONG)pRead->cbRead, pllEnd);
    return pRead->rc == NO_ERROR;
}

/*
 * SumIdentity - see fileread.h.
 */
BOOL SumIdentity(const SUMREAD *pRead, KITFILEID *pid)
{
    return KitFileIdentity(pRead->hf, pid) == NO_ERROR;
}

/*
 * SumOnTo - see fileread.h.
 */
void SumOnTo(SUMREAD *pRead, ULONGLONG cbTo, unsigned char *pbBuf)
{
    pRead->cbAsked = cbTo;
    if (pRead->cbRead < cbTo)
        pRead->ulCrc = SumHandle(pRead->hf, pRead->ulCrc, cbTo - pRead->cbRead, FALSE,
                                 LeftAtOpen(pRead->llEndAtOpen, (LONGLONG)pRead->cbRead), pbBuf,
                                 &pRead->cbRead, &pRead->rc);
}

/*
 * SumRest - see fileread.h.
 */
void SumRest(SUMREAD *pRead, unsigned char *pbBuf, FILESUM *pSum)
{
    /* A read that got all it asked reads on; one that stopped short met the
     * end, or failed. */
    if (pRead->cbRead == pRead->cbAsked && pRead->rc == NO_ERROR)
        pRead->ulCrc = SumHandle(pRead->hf, pRead->ulCrc, 0, TRUE,
                                 LeftAtOpen(pRead->llEndAtOpen, (LONGLONG)pRead->cbRead), pbBuf,
                                 &pRead->cbRead, &pRead->rc);
    SumClose(pRead);
    pSum->ulCrc = pRead->ulCrc;
    pSum->llSize = (LONGLONG)pRead->cbRead;
    pSum->ulRc = pRead->rc;
}

/*
 * SumClose - see fileread.h.
 */
void SumClose(SUMREAD *pRead)
{
    DosClose(pRead->hf);
}

/*
 * SumFile - see fileread.h.
 */
void SumFile(PCSZ pszPath, BOOL fSizes, unsigned char *pbBuf, FILESUM *pSum)
{
    SUMREAD rd;

    if (SumOpen(pszPath, fSizes, pbBuf, &rd, pSum))
        SumRest(&rd, pbBuf, pSum);
}

/* TRUE when the open file hf is the file *pid names. */
static BOOL IsFile(HFILE hf, const KITFILEID *pid)
{
    KITFILEID id;

    return KitFileIdentity(hf, &id) == NO_ERROR && id.ullVolume == pid->ullVolume &&
           id.ullFile == pid->ullFile;
}

/*
 * SumPiece - see fileread.h.
 */
APIRET SumPiece(PCSZ pszPath, ULONG iPiece, BOOL fLast, const KITFILEID *pidFirst,
                unsigned char *pbBuf, ULONG *pulCrc, ULONGLONG *pcbRead, BOOL *pfElsewhere)
{
    HFILE hf;
    LONGLONG llEndAtOpen;
    LONGLONG llStart = (LONGLONG)iPiece * FILESUMS_PIECE;

    *pulCrc = 0;
    *pcbRead = 0;
    *pfElsewhere = TRUE;
    if (OpenToRead(pszPath, OPEN_FLAGS_SEQUENTIAL, &hf, &llEndAtOpen) != NO_ERROR)
        return NO_ERROR;
    if (!IsFile(hf, pidFirst)) {
        DosClose(hf);
        return NO_ERROR;
    }
    *pfElsewhere = FALSE;
    APIRET rc = DosSetFilePtrL(hf, llStart, FILE_BEGIN, NULL);
    if (rc == NO_ERROR)
        *pulCrc = SumHandle(hf, 0, FILESUMS_PIECE, fLast, LeftAtOpen(llEndAtOpen, llStart), pbBuf,
                            pcbRead, &rc);
    DosClose(hf);
    return rc;
}

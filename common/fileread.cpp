/*
 * fileread.cpp - how the file sums read one file, in either mode (SumFile):
 *   - It is opened with DosOpen for reading.  Only a regular file opens:
 *     the host layer refuses a folder, pipe, socket or device found under
 *     the name, at once and without waiting.  That is the one "regular
 *     files only" rule.
 *   - It is read through that one handle from its first byte to its end,
 *     and its size is the number of bytes read: the size and the CRC
 *     describe the same bytes, whatever happens to the file while it is
 *     read (a file that grows is recorded as far as it was read).  A read
 *     error ends the file there, as its end does.  The size is never asked
 *     before the read, so no file is sized at one moment and read at
 *     another.
 *   - A file that does not open has CRC 0 and, when the caller wants sizes,
 *     the size a path query gives (a file that may be listed but not read
 *     keeps its true size).
 *   - With several threads, a file whose first block fills the buffer has
 *     its end looked up through the handle; one of FILESUMS_SPLIT bytes or
 *     more is read as pieces of FILESUMS_PIECE bytes, the last to the end
 *     of the file: the first through the handle already open, the others by
 *     any worker through handles of their own.  The pieces' CRCs are joined
 *     with Crc32Combine in order, and a piece that read short ends the file
 *     there, so a file cut while it is read gives the CRC and size of the
 *     bytes read up to the cut, as one reader would.
 *
 * That split is the one place where the modes differ: with one thread a
 * large file is read through its one handle from start to end, with
 * several in pieces through several handles, in any order.  For a file
 * left alone, one that grows, and one that is cut, both give the same CRC
 * and size; only a file rewritten in place while it is read may give
 * other bytes, which no reader could vouch for either way.
 */
#include "fileread.h"

#include "crc32.h"
#include "doscalls.h"
#include "dosfile.h"
#include "fsquery.h"

/*
 * OpenToRead - the file as a read-only handle; FALSE when it does not open.
 */
static BOOL OpenToRead(PCSZ pszPath, ULONG fsHints, HFILE *phf)
{
    ULONG ulAction;

    return DosOpen(pszPath, phf, &ulAction, 0, FILE_NORMAL,
                   OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                   OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | fsHints, NULL) == NO_ERROR;
}

/*
 * SumHandle - continues ulCrc over at most cbMax bytes from the handle's
 * place, or to end of file when fToEnd, adding the bytes read to *pcbRead.
 * A read error ends the sum like end of file.  pbBuf holds FILESUMS_BUFFER
 * bytes.
 */
static ULONG SumHandle(HFILE hf, ULONG ulCrc, ULONGLONG cbMax, BOOL fToEnd,
                       unsigned char *pbBuf, ULONGLONG *pcbRead)
{
    ULONGLONG cbDone = 0;

    while (fToEnd || cbDone < cbMax) {
        ULONG cbWant = FILESUMS_BUFFER;
        if (!fToEnd && cbMax - cbDone < cbWant)
            cbWant = (ULONG)(cbMax - cbDone);
        ULONG cb = 0;
        if (DosRead(hf, pbBuf, cbWant, &cb) != NO_ERROR || cb == 0)
            break;
        ulCrc = Crc32Update(ulCrc, pbBuf, cb);
        cbDone += cb;
    }
    *pcbRead += cbDone;
    return ulCrc;
}

/*
 * EndOfOpenFile - the end of the open file, the handle left at llHere;
 * -1 when it cannot be told, or when the handle could not be put back
 * (the read then ends at the end of file, as after a read error).
 */
static LONGLONG EndOfOpenFile(HFILE hf, LONGLONG llHere)
{
    LONGLONG llEnd = -1;

    if (DosSetFilePtrL(hf, 0, FILE_END, &llEnd) != NO_ERROR)
        return -1;
    if (DosSetFilePtrL(hf, llHere, FILE_BEGIN, NULL) != NO_ERROR)
        return -1;
    return llEnd;
}

/*
 * SumFile - see fileread.h.
 */
BOOL SumFile(PCSZ pszPath, BOOL fSizes, struct _SLOT *pSplit, unsigned char *pbBuf, FILESUM *pSum)
{
    HFILE hf;
    ULONGLONG cbRead = 0;

    pSum->ulCrc = 0;
    pSum->llSize = 0;
    pSum->fOpened = OpenToRead(pszPath, 0, &hf);
    if (!pSum->fOpened) {
        if (fSizes)
            pSum->llSize = QueryFileSize(pszPath);
        return TRUE;
    }
    ULONG ulCrc = SumHandle(hf, 0, FILESUMS_BUFFER, FALSE, pbBuf, &cbRead);
    if (pSplit != NULL && cbRead == FILESUMS_BUFFER) {
        LONGLONG llEnd = EndOfOpenFile(hf, (LONGLONG)cbRead);
        if (llEnd < 0) {
            DosClose(hf);
            pSum->ulCrc = ulCrc;
            pSum->llSize = (LONGLONG)cbRead;
            return TRUE;
        }
        if (llEnd >= FILESUMS_SPLIT && OfferPieces(pSplit, llEnd)) {
            ulCrc = SumHandle(hf, ulCrc, FILESUMS_PIECE - cbRead, FALSE, pbBuf, &cbRead);
            DosClose(hf);
            return FinishPiece(pSplit, 0, ulCrc, cbRead);
        }
    }
    if (cbRead == FILESUMS_BUFFER)
        ulCrc = SumHandle(hf, ulCrc, 0, TRUE, pbBuf, &cbRead);
    DosClose(hf);
    pSum->ulCrc = ulCrc;
    pSum->llSize = (LONGLONG)cbRead;
    return TRUE;
}

/*
 * SumPiece - see fileread.h.
 */
void SumPiece(PCSZ pszPath, ULONG iPiece, BOOL fLast, unsigned char *pbBuf, ULONG *pulCrc,
              ULONGLONG *pcbRead)
{
    HFILE hf;

    *pulCrc = 0;
    *pcbRead = 0;
    if (!OpenToRead(pszPath, OPEN_FLAGS_SEQUENTIAL, &hf))
        return;
    if (DosSetFilePtrL(hf, (LONGLONG)iPiece * FILESUMS_PIECE, FILE_BEGIN, NULL) == NO_ERROR)
        *pulCrc = SumHandle(hf, 0, FILESUMS_PIECE, fLast, pbBuf, pcbRead);
    DosClose(hf);
}

/*
 * prefetch.cpp - the snapshot job's read-ahead.  The walk still prints each
 * file's line as it meets it; the record, which needs the file's size and
 * CRC-32, is written when the file comes back from the workers, and files
 * come back in the order they were queued, so crcdata.csv is the one the
 * sequential walk writes.
 */
#include "prefetch.h"

#include "readahead.h"
#include "snapshot.h"

static BOOL fAhead;

/*
 * WriteDone - writes the records of the files that are done, oldest first;
 * with fWait, of every file queued.
 */
static void WriteDone(BOOL fWait)
{
    RAFILE file;

    while (ReadAheadCollect(&file, fWait))
        RecordFileResult(file.szPath, file.llSize, file.ulCrc);
}

/*
 * RecordAheadBegin - read-ahead with sizes for this walk, if it is on.
 */
BOOL RecordAheadBegin(void)
{
    fAhead = ReadAheadStart(TRUE);
    return fAhead;
}

/*
 * RecordAheadFile - queues pszSource (the walker's buffer; copied), first
 * making room by writing the oldest record when the window is full.
 */
BOOL RecordAheadFile(PCSZ pszSource)
{
    if (!fAhead)
        return FALSE;
    while (!ReadAheadQueue(pszSource, 0)) {
        RAFILE file;
        if (ReadAheadCollect(&file, TRUE))
            RecordFileResult(file.szPath, file.llSize, file.ulCrc);
    }
    WriteDone(FALSE);
    return TRUE;
}

/*
 * RecordAheadEnd - every record still owed, then the workers end.
 */
void RecordAheadEnd(void)
{
    if (!fAhead)
        return;
    WriteDone(TRUE);
    ReadAheadStop();
    fAhead = FALSE;
}

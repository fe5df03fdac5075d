/*
 * changedahead.cpp - change detection's read-ahead.  The CSV is still read
 * and parsed record by record on the analyser's one thread, and the
 * progress lines still show as the records are met; only the verdict, which
 * needs the file's CRC-32, waits for the file to come back from the
 * workers, and files come back in the order they were queued, so the page
 * holds the lines the sequential check writes, in the same order.
 */
#include "changedahead.h"

#include "readahead.h"

static BOOL fAhead;

/*
 * WriteDone - the verdicts of the files that are done, oldest first; with
 * fWait, of every file queued.
 */
static void WriteDone(BOOL fWait)
{
    RAFILE file;

    while (ReadAheadCollect(&file, fWait))
        WriteFileVerdict(file.szPath, file.fOpened, file.fOpened && file.ulCrc != file.ulTag);
}

/*
 * ChangedAheadBegin - read-ahead without sizes, if it is on.
 */
BOOL ChangedAheadBegin(void)
{
    fAhead = ReadAheadStart(FALSE);
    return fAhead;
}

/*
 * ChangedAheadFile - queues the file (the path is copied), first making
 * room by writing the oldest verdict when the window is full.
 */
BOOL ChangedAheadFile(PCSZ pszFullPath, ULONG ulRecordedCrc)
{
    if (!fAhead)
        return FALSE;
    while (!ReadAheadQueue(pszFullPath, ulRecordedCrc)) {
        RAFILE file;
        if (ReadAheadCollect(&file, TRUE))
            WriteFileVerdict(file.szPath, file.fOpened, file.fOpened && file.ulCrc != file.ulTag);
    }
    WriteDone(FALSE);
    return TRUE;
}

/*
 * ChangedAheadDrain - every verdict still owed.
 */
void ChangedAheadDrain(void)
{
    if (fAhead)
        WriteDone(TRUE);
}

/*
 * ChangedAheadEnd - every verdict still owed, then the workers end.
 */
void ChangedAheadEnd(void)
{
    if (!fAhead)
        return;
    WriteDone(TRUE);
    ReadAheadStop();
    fAhead = FALSE;
}

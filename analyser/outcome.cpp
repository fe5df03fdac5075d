/*
 * outcome.cpp - how a run of os2karvex ends: "Success." only when the
 * report was written whole and a capsule's files were compared.
 *
 * A run that compared no file (no capsule list, a list that cannot be read
 * or lists no capsule, a capsule file list that cannot be read) still
 * writes every page, but a clean changed-files page would then read as a
 * sound system.  The check that finds the cause notes it here; the run's
 * last line names it and the status is 1.
 */
#include <stdio.h>
#include <string.h>

#include "analyser.h"

/* The path and the reason, as the last line shows them. */
#define NO_COMPARISON_MAX 768

static BOOL fNothingCompared;
static CHAR szNoComparison[NO_COMPARISON_MAX];

/*
 * NoteNoComparison - notes that no file could be compared because of
 * pszPath, for the reason pszWhy ("lists no capsule").  The first note of
 * a run stands: later ones are its consequences (no list, so no CSV).
 * The text is cut to NO_COMPARISON_MAX bytes.
 */
void NoteNoComparison(PCSZ pszPath, PCSZ pszWhy)
{
    if (fNothingCompared)
        return;
    fNothingCompared = TRUE;
    snprintf(szNoComparison, sizeof szNoComparison, "%s %s", pszPath, pszWhy);
}

/*
 * NoteUnreadable - NoteNoComparison for a file that did not open or could
 * not be read, with the system's text for iErr (the errno of the failed
 * call; 0 when none was kept).  szWhy is 128 bytes.
 */
void NoteUnreadable(PCSZ pszPath, int iErr)
{
    CHAR szWhy[128];

    if (iErr != 0)
        snprintf(szWhy, sizeof szWhy, "could not be read (%s)", strerror(iErr));
    else
        snprintf(szWhy, sizeof szWhy, "could not be read");
    NoteNoComparison(pszPath, szWhy);
}

/*
 * EndRun - the run's last line and its status: "Success." and 0 when the
 * report is whole (fReportWhole), files were compared and, with --added,
 * the drive was walked for added files; otherwise 1, after one line that
 * says why: "No file was compared: <path> <reason>." (which also stands
 * for the added files, as there was nothing to hold the drive against),
 * or the added walk's own line.  An incomplete report has said so already.
 */
int EndRun(BOOL fReportWhole)
{
    BOOL fAddedFailed = FALSE;

    if (fNothingCompared)
        printf("No file was compared: %s.\n", szNoComparison);
    else
        fAddedFailed = AddedRunEnd() != 0;
    if (!fReportWhole || fNothingCompared || fAddedFailed)
        return 1;
    printf("Success.\n");
    return 0;
}

/*
 * summary.cpp - os2karvex --summary: the counts of one line for scripts,
 * and the status that says whether anything was found.
 *
 * The status follows the comparison tools': 0 nothing found, 1 something
 * found, 2 trouble.  Trouble wins over findings, since a run that could
 * not do its job cannot say that what it found is all there is.
 */
#include <stdio.h>

#include "analyser.h"

BOOL fSummaryWanted;

/* Counted on the checking thread only (the verdict callbacks run there). */
static LONG acCount[SUMMARY_KINDS];

/* SummaryCount - see analyser.h. */
void SummaryCount(ULONG ulKind)
{
    if (ulKind < SUMMARY_KINDS)
        acCount[ulKind]++;
}

/* SummaryEnd - see analyser.h. */
int SummaryEnd(int iStatus)
{
    if (!fSummaryWanted)
        return iStatus;
    printf("Summary: %d compared, %d changed, %d missing, %d wrong data", (int)acCount[SUMMARY_COMPARED],
           (int)acCount[SUMMARY_CHANGED], (int)acCount[SUMMARY_MISSING], (int)acCount[SUMMARY_WRONG_DATA]);
    if (fAddedWanted)
        printf(", %d added", (int)acCount[SUMMARY_ADDED]);
    printf("\n");
    if (iStatus != 0)
        return ANALYSER_EXIT_TROUBLE;
    return acCount[SUMMARY_CHANGED] + acCount[SUMMARY_MISSING] + acCount[SUMMARY_WRONG_DATA] +
                       acCount[SUMMARY_ADDED] > 0
               ? ANALYSER_EXIT_FOUND
               : 0;
}

/* TroubleStatus - see analyser.h. */
int TroubleStatus(int iWithout)
{
    return fSummaryWanted ? ANALYSER_EXIT_TROUBLE : iWithout;
}

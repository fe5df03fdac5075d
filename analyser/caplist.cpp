/*
 * caplist.cpp - reading the capsule list: how many capsules there are and
 * which one was finished last.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "analyser.h"
#include "capsule.h"
#include "console.h"
#include "crt.h"

/* One read takes at most 254 characters; a longer line comes in pieces and
 * each piece is judged as a line of its own. */
#define LIST_LINE_BUF   256
#define LIST_READ_LIMIT 255

/*
 * ReadCapsuleStream - reads the list from an open text stream to its end.
 * A line counts when it held at least CAPSULE_LIST_MIN_LINE characters as
 * read, its line feed counted; the last one that counts becomes
 * szLatestCapsule (256 bytes; a piece holds at most 254), and cCapsules
 * grows by one for each, and fWantedListed is set when one is
 * szWantedCapsule.  Neither the line's form nor its capsule directory is
 * looked at.
 */
void ReadCapsuleStream(FILE *pf)
{
    CHAR szLine[LIST_LINE_BUF];

    while (!feof(pf)) {
        size_t cch;

        if (fgets(szLine, LIST_READ_LIMIT, pf) == NULL)
            break;
        cch = strlen(szLine);
        if (cch == 0)
            continue;
        if (szLine[cch - 1] == '\n')
            szLine[cch - 1] = '\0';
        if (cch < CAPSULE_LIST_MIN_LINE)
            continue;
        snprintf(szLatestCapsule, sizeof szLatestCapsule, "%s", szLine);
        cCapsules++;
        if (szWantedCapsule[0] != '\0' && strcmp(szLine, szWantedCapsule) == 0)
            fWantedListed = TRUE;
    }
}

/*
 * ReadCapsuleList - opens "%s\os2karvex.list" of szStoreDir (path in 256
 * bytes) and reads it.  A drive without a capsule store has no list: that
 * leaves cCapsules at 0 and szLatestCapsule empty, the state the rest of the
 * run already handles for a list without any capsule.  A list whose read
 * fails is taken as no list: its later lines are unknown, and the capsule
 * read last need not be the latest.  Each of these, and a list that lists
 * no capsule, is noted: no file can be compared.
 */
void ReadCapsuleList(void)
{
    CHAR szListPath[256];
    FILE *pf;

    CapsuleListPath(szListPath, sizeof szListPath, szStoreDir);
    pf = CrtFopen(szListPath, "r");
    if (pf == NULL) {
        NoteUnreadable(szListPath, errno);
        return;
    }
    ReadCapsuleStream(pf);
    if (ferror(pf)) {
        NoteUnreadable(szListPath, errno);
        cCapsules = 0;
        szLatestCapsule[0] = '\0';
    } else if (cCapsules == 0) {
        NoteNoComparison(szListPath, "lists no capsule");
    }
    fclose(pf);
}

/*
 * ChooseBaseCapsule - szBaseCapsule: szWantedCapsule when --capsule named
 * one, else the latest.  Returns 0, or 1 after the console line that
 * refuses a name the list does not hold (or a list that could not be
 * read): comparing with another capsule than the one asked for would
 * answer another question.
 */
int ChooseBaseCapsule(void)
{
    CHAR szListPath[256];

    if (szWantedCapsule[0] == '\0') {
        snprintf(szBaseCapsule, sizeof szBaseCapsule, "%s", szLatestCapsule);
        return 0;
    }
    if (!fWantedListed || cCapsules == 0) {
        CHAR szShownCapsule[CONSOLE_NAME_SIZE];
        CHAR szShownList[CONSOLE_NAME_SIZE];
        CapsuleListPath(szListPath, sizeof szListPath, szStoreDir);
        printf("The capsule %s is not listed in %s.\n",
               ConsoleName(szWantedCapsule, szShownCapsule, sizeof szShownCapsule),
               ConsoleName(szListPath, szShownList, sizeof szShownList));
        return 1;
    }
    snprintf(szBaseCapsule, sizeof szBaseCapsule, "%s", szWantedCapsule);
    return 0;
}

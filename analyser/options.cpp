/*
 * options.cpp - the options after the drive argument, one table.
 *
 * An option is a word of the table, in any order after the drive; one
 * that takes a value takes the next argument.  A word that starts with
 * "--" and is none of them is refused: a mistyped option would otherwise
 * be a run without it (a script asking for --summary and reading the old
 * statuses).  Any other word is ignored, as arguments after the drive
 * always were.
 */
#include <stdio.h>
#include <string.h>

#include "analyser.h"
#include "settings.h"

/* One option: the flag it sets, and where its value goes when it takes one. */
typedef struct _ANALYSEROPTION {
    PCSZ  pszName;
    BOOL *pfGiven;
    PCSZ *ppszValue;                /* NULL: takes no value */
} ANALYSEROPTION;

static BOOL fCapsuleGiven;
static PCSZ pszCapsuleGiven;

static const ANALYSEROPTION aOptions[] = {
    {"--added", &fAddedWanted, NULL},
    {"--summary", &fSummaryWanted, NULL},
    {"--capsule", &fCapsuleGiven, &pszCapsuleGiven},
};

/*
 * TakeCapsuleName - szWantedCapsule from --capsule's value; FALSE after a
 * console line when the name is empty, or longer than a list line can hold
 * (no such capsule can be listed).
 */
static BOOL TakeCapsuleName(PCSZ pszName)
{
    if (pszName[0] == '\0') {
        printf("The option --capsule needs a capsule name.\n");
        return FALSE;
    }
    if (strlen(pszName) >= sizeof szWantedCapsule) {
        printf("The capsule name after --capsule is too long to be listed.\n");
        return FALSE;
    }
    snprintf(szWantedCapsule, sizeof szWantedCapsule, "%s", pszName);
    return TRUE;
}

/* FindOption - the table's row for pszArg, NULL when there is none. */
static const ANALYSEROPTION *FindOption(PCSZ pszArg)
{
    size_t i;

    for (i = 0; i < sizeof aOptions / sizeof aOptions[0]; i++)
        if (strcmp(pszArg, aOptions[i].pszName) == 0)
            return &aOptions[i];
    return NULL;
}

/* WantsSummary - see analyser.h. */
BOOL WantsSummary(int argc, char *argv[])
{
    int i;

    for (i = 1; i < argc; i++)
        if (strcmp(argv[i], "--summary") == 0)
            return TRUE;
    return FALSE;
}

/*
 * ParseOptions - see analyser.h.  Every option is read before a refusal
 * is said, so that the refused run ends with the status the options ask
 * for (--summary after the mistyped word).
 */
BOOL ParseOptions(int argc, char *argv[])
{
    CHAR szShown[CCHMAXPATH];
    PCSZ pszUnknown = NULL;
    int  i;

    for (i = 2; i < argc; i++) {
        const ANALYSEROPTION *pOption;
        if (strncmp(argv[i], "--", 2) != 0)
            continue;
        pOption = FindOption(argv[i]);
        if (pOption == NULL) {
            if (pszUnknown == NULL)
                pszUnknown = argv[i];
            continue;
        }
        /* A value missing at the end is an empty one, which the option's
         * own check refuses in its own words. */
        if (pOption->ppszValue != NULL)
            *pOption->ppszValue = i + 1 < argc ? argv[++i] : "";
        *pOption->pfGiven = TRUE;
    }
    if (pszUnknown != NULL) {
        SettingsShowText(pszUnknown, szShown, sizeof szShown);
        printf("Unknown option: %s\n", szShown);
        return FALSE;
    }
    if (fCapsuleGiven && !TakeCapsuleName(pszCapsuleGiven))
        return FALSE;
    return TRUE;
}

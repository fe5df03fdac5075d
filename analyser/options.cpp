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

static const ANALYSEROPTION aOptions[] = {
    {"--added", &fAddedWanted, NULL},
    {"--summary", &fSummaryWanted, NULL},
};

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
        if (pOption->ppszValue != NULL) {
            if (i + 1 >= argc) {
                printf("Option %s needs a value after it\n", pOption->pszName);
                return FALSE;
            }
            *pOption->ppszValue = argv[++i];
        }
        *pOption->pfGiven = TRUE;
    }
    if (pszUnknown != NULL) {
        SettingsShowText(pszUnknown, szShown, sizeof szShown);
        printf("Unknown option: %s\n", szShown);
        return FALSE;
    }
    return TRUE;
}

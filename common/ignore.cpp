/*
 * ignore.cpp - the directories a capsule leaves out: the ignore list.
 *
 * The match is plain containment in the lower-cased path relative to the
 * drive's root, so an entry with a "/" matches across exactly one directory
 * boundary ("var/log" is VAR\LOG, but also MYVAR\LOGS), and the marker word
 * leaves out any directory whose path holds it.  The entries of
 * KARVEX_IGNORE are matched by the same rule, after the built-in ones.
 */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ignore.h"
#include "log.h"

/* Tested in this order; the first one found decides. */
static PCSZ const apszIgnoreList[] = {
    "karvex-ignore",
    "lost+found",
    "home/mozilla/firefox",
    "mozilla/firefox",
    "toolkit45",
    "ibmcpp40",
    "ibmcpp",
    "var/temp",
    "var/log",
    "usr/share",
};

/* The entries of KARVEX_IGNORE: apszEntry[0..cEntries-1] point into one
 * heap copy of the value, each lower-cased and terminated.  Kept for the
 * life of the process. */
typedef struct _IGNOREEXTRA {
    PSZ  pszText;
    PSZ *apszEntry;
    LONG cEntries;
} IGNOREEXTRA;

/*
 * IgnoreReadExtra - KARVEX_IGNORE cut at every ";" into lower-cased
 * entries, empty ones dropped.  Unset, empty, or without the memory for its
 * copy: no entries (the built-in list alone).
 */
static IGNOREEXTRA IgnoreReadExtra(void)
{
    IGNOREEXTRA extra = {NULL, NULL, 0};
    PCSZ   pszValue = getenv(IGNORE_ENV_NAME);
    size_t cch;
    size_t cMax = 1;
    size_t i;
    PSZ    pszEntry;

    if (pszValue == NULL || pszValue[0] == '\0')
        return extra;
    cch = strlen(pszValue);
    for (i = 0; i < cch; i++)
        cMax += pszValue[i] == IGNORE_ENV_SEP;
    extra.pszText = (PSZ)malloc(cch + 1);
    extra.apszEntry = (PSZ *)malloc(cMax * sizeof(PSZ));
    if (extra.pszText == NULL || extra.apszEntry == NULL) {
        free(extra.pszText);
        free(extra.apszEntry);
        extra.pszText = NULL;
        extra.apszEntry = NULL;
        return extra;
    }
    for (i = 0; i <= cch; i++)
        extra.pszText[i] = pszValue[i] == IGNORE_ENV_SEP ? '\0'
                                                         : (CHAR)tolower((unsigned char)pszValue[i]);
    for (pszEntry = extra.pszText; pszEntry <= extra.pszText + cch;
         pszEntry += strlen(pszEntry) + 1) {
        if (pszEntry[0] != '\0')
            extra.apszEntry[extra.cEntries++] = pszEntry;
    }
    return extra;
}

/*
 * IgnoreListMatch - the first entry of the ignore list that the relative
 * path pszRel holds, compared after lower-casing pszRel; NULL when none
 * does.  pszRel is the directory's path below the drive's root
 * ("var/log"), at most CCHMAXPATH bytes with the terminator.  Safe to call
 * from any thread.  The path is lower-cased into a
 * CCHMAXPATH buffer first, so the entries match in any letter case.  The
 * variable is read at the first call; the initialisation of a local static
 * is done once even when two threads get there together.
 */
static PCSZ IgnoreListMatch(PCSZ pszRel)
{
    static const IGNOREEXTRA extra = IgnoreReadExtra();
    CHAR   szRel[CCHMAXPATH];
    size_t i;

    for (i = 0; pszRel[i] != '\0' && i < sizeof(szRel) - 1; i++)
        szRel[i] = (CHAR)tolower((unsigned char)pszRel[i]);
    szRel[i] = '\0';
    for (i = 0; i < sizeof(apszIgnoreList) / sizeof(apszIgnoreList[0]); i++) {
        if (strstr(szRel, apszIgnoreList[i]) != NULL)
            return apszIgnoreList[i];
    }
    for (i = 0; i < (size_t)extra.cEntries; i++) {
        if (strstr(szRel, extra.apszEntry[i]) != NULL)
            return extra.apszEntry[i];
    }
    return NULL;
}

/*
 * IgnoreListLeavesOut - see ignore.h.  The left-out line names the entry
 * that matched, since containment also takes folders nobody meant
 * ("myvar/logs" holds "var/log"), and the user must be able to see them.
 */
BOOL IgnoreListLeavesOut(PCSZ pszSource)
{
    CHAR   szWhy[CCHMAXPATH + 16];          /* ignore list "<entry>" */
    size_t cchSource = strlen(pszSource);
    PCSZ   pszEntry = IgnoreListMatch(cchSource > 3 ? pszSource + 3 : "");

    if (pszEntry == NULL)
        return FALSE;
    snprintf(szWhy, sizeof(szWhy), "ignore list \"%s\"", pszEntry);
    LogLeftOut(szWhy, pszSource, cchSource, NULL);
    return TRUE;
}

/*
 * ignore.cpp - the agent's directory filter for the walker: the ignore list
 * (common/ignore.cpp) with the agent's console line.
 */
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "console.h"
#include "ignore.h"
#include "snapshot.h"

/*
 * IsIgnoredDir - 1 to leave the subdirectory out of the capsule, 0 to walk it.
 * szSource is the walker's full path of the subdirectory without a trailing
 * separator (at most CCHMAXPATH bytes with the terminator); its first three
 * characters, the drive and the root backslash, are not part of the match.
 * Prints "ignore? {%s}\n" with the lower-cased relative path; a directory
 * left out is named on standard error (IgnoreListLeavesOut).
 */
int IsIgnoredDir(PSZ szSource)
{
    CHAR   szRel[CCHMAXPATH];
    size_t cchSource = strlen(szSource);
    PCSZ   pszRel = cchSource > 3 ? szSource + 3 : "";
    size_t i;

    for (i = 0; pszRel[i] != '\0' && i < sizeof(szRel) - 1; i++)
        szRel[i] = (CHAR)tolower((unsigned char)pszRel[i]);
    szRel[i] = '\0';

    ConsolePrintName("ignore? {%s}\n", szRel);
    return IgnoreListLeavesOut(szSource) ? 1 : 0;
}

/*
 * IsIncludedDir - 1 to walk the hidden or system subdirectory szSource
 * (as IsIgnoredDir gets it) all the same: KARVEX_INCLUDE names it, a
 * folder above it, or one below it (RulesWalkHidden).
 */
int IsIncludedDir(PSZ szSource)
{
    return RulesWalkHidden(szSource) ? 1 : 0;
}

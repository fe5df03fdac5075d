/*
 * ignore.cpp - the directories a capsule leaves out: the agent's directory
 * filter for the walker.
 *
 * The match is plain containment in the lower-cased path relative to the
 * drive's root, so an entry with a "/" matches across exactly one directory
 * boundary ("var/log" is VAR\LOG, but also MYVAR\LOGS), and the marker word
 * leaves out any directory whose path holds it.
 */
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "snapshot.h"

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

/*
 * IsIgnoredDir - 1 to leave the subdirectory out of the capsule, 0 to walk it.
 * szSource is the walker's full path of the subdirectory without a trailing
 * separator (at most CCHMAXPATH bytes with the terminator); its first three
 * characters, the drive and the root backslash, are not part of the match.
 * Prints "ignore? {%s}\n" with the lower-cased relative path.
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

    printf("ignore? {%s}\n", szRel);

    for (i = 0; i < sizeof(apszIgnoreList) / sizeof(apszIgnoreList[0]); i++) {
        if (strstr(szRel, apszIgnoreList[i]) != NULL)
            return 1;
    }
    return 0;
}

/*
 * ignore.cpp - the directories a capsule leaves out: the ignore list.
 *
 * The match is plain containment in the lower-cased path relative to the
 * drive's root, so an entry with a "/" matches across exactly one directory
 * boundary ("var/log" is VAR\LOG, but also MYVAR\LOGS), and the marker word
 * leaves out any directory whose path holds it.
 */
#include <ctype.h>
#include <string.h>

#include "ignore.h"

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
 * IgnoreListMatch - see ignore.h.  The path is lower-cased into a
 * CCHMAXPATH buffer first, so the entries match in any letter case.
 */
PCSZ IgnoreListMatch(PCSZ pszRel)
{
    CHAR   szRel[CCHMAXPATH];
    size_t i;

    for (i = 0; pszRel[i] != '\0' && i < sizeof(szRel) - 1; i++)
        szRel[i] = (CHAR)tolower((unsigned char)pszRel[i]);
    szRel[i] = '\0';
    for (i = 0; i < sizeof(apszIgnoreList) / sizeof(apszIgnoreList[0]); i++) {
        if (strstr(szRel, apszIgnoreList[i]) != NULL)
            return apszIgnoreList[i];
    }
    return NULL;
}

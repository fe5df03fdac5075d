/*
 * settings.cpp - KitCheckSettings: the host's own environment settings
 * checked once at a program's start, so that a mistyped one is refused
 * rather than quietly read as its default.
 */
#include <stdlib.h>

#include "host.h"
#include "kitext.h"

/* KitCheckSettings - see kitext.h. */
BOOL KitCheckSettings(PCSZ *ppszVar, PCSZ *ppszWhy)
{
    const char *pszThreads = getenv(HOST_THREADS_ENV);
    ULONG ul;

    if (pszThreads != nullptr && !HostThreadsSetting(pszThreads, &ul)) {
        *ppszVar = HOST_THREADS_ENV;
        *ppszWhy = "not a whole number of 1 or more";
        return FALSE;
    }
    if (!HostWithoutWords(getenv(HOST_WITHOUT_ENV), &ul)) {
        *ppszVar = HOST_WITHOUT_ENV;
        *ppszWhy = "a word that is none of openat2, proc and mntid";
        return FALSE;
    }
    return TRUE;
}

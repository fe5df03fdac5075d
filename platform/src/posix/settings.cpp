/*
 * settings.cpp - the host's own environment settings: the fallbacks that
 * KARVEX_HOST_WITHOUT forces on, read once, and KitCheckSettings, which
 * checks every setting once at a program's start, so that a mistyped one
 * is refused rather than quietly read as its default.
 */
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "host.h"
#include "kitext.h"

/* The fallbacks forced on (HOST_WITHOUT_...); ~0u until the environment
 * has been read. */
static std::atomic<ULONG> g_flWithout(~0u);

/*
 * HostWithout - see host.h.  KARVEX_HOST_WITHOUT is read once: any of
 * "openat2", "proc", "mntid" and "dirparts", with commas between.
 */
ULONG HostWithout(void)
{
    ULONG fl = g_flWithout.load(std::memory_order_relaxed);
    if (fl != ~0u)
        return fl;
    fl = 0;
    HostWithoutWords(getenv(HOST_WITHOUT_ENV), &fl);
    ULONG flUnset = ~0u;
    g_flWithout.compare_exchange_strong(flUnset, fl, std::memory_order_relaxed);
    return g_flWithout.load(std::memory_order_relaxed);
}

/*
 * HostWithoutWords - see host.h.  Every word is looked at, so the flags
 * hold all the known ones also when an unknown one comes first.
 */
bool HostWithoutWords(const char *psz, ULONG *pflWithout)
{
    bool fAllKnown = true;

    *pflWithout = 0;
    while (psz != nullptr && *psz != '\0') {
        const char *pszEnd = strchr(psz, ',');
        size_t cch = pszEnd ? (size_t)(pszEnd - psz) : strlen(psz);
        if (cch == 0)
            ;                       /* "openat2,,proc": as ";;" in a list of entries */
        else if (cch == 7 && memcmp(psz, "openat2", 7) == 0)
            *pflWithout |= HOST_WITHOUT_OPENAT2;
        else if (cch == 4 && memcmp(psz, "proc", 4) == 0)
            *pflWithout |= HOST_WITHOUT_PROC;
        else if (cch == 5 && memcmp(psz, "mntid", 5) == 0)
            *pflWithout |= HOST_WITHOUT_MNTID;
        else if (cch == 8 && memcmp(psz, "dirparts", 8) == 0)
            *pflWithout |= HOST_WITHOUT_DIRPARTS;
        else
            fAllKnown = false;
        psz = pszEnd ? pszEnd + 1 : nullptr;
    }
    return fAllKnown;
}

/*
 * HostForceWithout - see host.h.
 */
void HostForceWithout(ULONG flWithout)
{
    g_flWithout.store(flWithout, std::memory_order_relaxed);
}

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
        *ppszWhy = "a word that is none of openat2, proc, mntid and dirparts";
        return FALSE;
    }
    return TRUE;
}

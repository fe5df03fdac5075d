/*
 * os2karvex_fsalloc: os2karvex linked with --wrap=DosQueryFSInfo, so a run
 * can be given the allocation units of a file system this host cannot
 * provide (HPFS's 512-byte units).  KARVEX_TEST_FSALLOC holds "bytes per
 * sector,sectors per unit,free units"; without it the real answer stands.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "doscalls.h"

extern "C" APIRET __real_DosQueryFSInfo(ULONG ulDiskNum, ULONG ulInfoLevel, PVOID pBuf, ULONG cbBuf);

extern "C" APIRET __wrap_DosQueryFSInfo(ULONG ulDiskNum, ULONG ulInfoLevel, PVOID pBuf, ULONG cbBuf)
{
    const char *pszGiven = getenv("KARVEX_TEST_FSALLOC");
    unsigned cbSector = 0, cSectorUnit = 0, cUnitAvail = 0;

    if (pszGiven == NULL || ulInfoLevel != FSIL_ALLOC || cbBuf < sizeof(FSALLOCATE) ||
        sscanf(pszGiven, "%u,%u,%u", &cbSector, &cSectorUnit, &cUnitAvail) != 3)
        return __real_DosQueryFSInfo(ulDiskNum, ulInfoLevel, pBuf, cbBuf);

    FSALLOCATE fsa;
    memset(&fsa, 0, sizeof fsa);
    fsa.cbSector = (USHORT)cbSector;
    fsa.cSectorUnit = cSectorUnit;
    fsa.cUnit = cUnitAvail;
    fsa.cUnitAvail = cUnitAvail;
    memcpy(pBuf, &fsa, sizeof fsa);
    return NO_ERROR;
}

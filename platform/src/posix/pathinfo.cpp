/*
 * pathinfo.cpp - DosQueryPathInfo at the levels FIL_STANDARD and
 * FIL_STANDARDL.
 *
 * The path is followed through links, as OS/2 programs expect of a file
 * name; the stat that the resolution took is reused, so an exact path costs
 * one system call.
 */
#include "host.h"

#include <string.h>

/*
 * DosQueryPathInfo - see doscalls.h.  FIL_STANDARD needs a buffer of
 * sizeof(FILESTATUS3) (24 bytes), FIL_STANDARDL one of sizeof(FILESTATUS3L)
 * (32 bytes); a smaller one gives ERROR_BUFFER_OVERFLOW.  A missing entry is
 * ERROR_FILE_NOT_FOUND, a missing folder on the way ERROR_PATH_NOT_FOUND.
 */
APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf)
{
    if (pInfoBuf == nullptr)
        return ERROR_INVALID_PARAMETER;
    ULONG cbNeed;
    if (ulInfoLevel == FIL_STANDARD)
        cbNeed = sizeof(FILESTATUS3);
    else if (ulInfoLevel == FIL_STANDARDL)
        cbNeed = sizeof(FILESTATUS3L);
    else
        return ERROR_INVALID_LEVEL;
    if (cbInfoBuf < cbNeed)
        return ERROR_BUFFER_OVERFLOW;

    HostPath path;
    APIRET rc = HostResolvePath(pszPathName, &path);
    if (rc != NO_ERROR)
        return rc;
    if (!path.fStat)
        return HostMissingError(path);

    HostFileInfo info;
    ULONG attr = HostAttributes(path.sHost.c_str(), HostBaseName(path.sHost), &path.st, nullptr);
    HostFileInfoFromStat(&path.st, attr, &info);

    if (ulInfoLevel == FIL_STANDARD) {
        FILESTATUS3 fs;
        memset(&fs, 0, sizeof fs);
        HostFillRecord(info, &fs);
        memcpy(pInfoBuf, &fs, sizeof fs);
    } else {
        FILESTATUS3L fs;
        memset(&fs, 0, sizeof fs);
        HostFillRecord(info, &fs);
        memcpy(pInfoBuf, &fs, sizeof fs);
    }
    return NO_ERROR;
}

/*
 * fileinfo.cpp - the part that FILESTATUS3, FILESTATUS3L and FILEFINDBUF3
 * have in common: three date and time pairs, the sizes, the attributes.
 *
 * OS/2 keeps directory dates as local time in packed 16-bit words, years
 * counted from 1980 in 7 bits.  The host keeps no creation time in struct
 * stat; the last write stands in for it, which keeps creation <= last write.
 */
#include "host.h"

#include <time.h>

#define FDATE_YEAR_BASE 1980
#define FDATE_YEAR_MAX  (FDATE_YEAR_BASE + 127)

/* HostPackTime - see host.h. */
void HostPackTime(time_t t, FDATE *pDate, FTIME *pTime)
{
    struct tm tm;
    if (localtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < FDATE_YEAR_BASE) {
        pDate->usDate = (USHORT)(1 | (1 << 5));
        pTime->usTime = 0;
        return;
    }
    if (tm.tm_year + 1900 > FDATE_YEAR_MAX) {
        pDate->usDate = (USHORT)(31 | (12 << 5) | (127 << 9));
        pTime->usTime = (USHORT)(29 | (59 << 5) | (23 << 11));
        return;
    }
    pDate->usDate = (USHORT)(tm.tm_mday | ((tm.tm_mon + 1) << 5) |
                             ((tm.tm_year + 1900 - FDATE_YEAR_BASE) << 9));
    int iSec = tm.tm_sec > 59 ? 59 : tm.tm_sec;     /* a leap second */
    pTime->usTime = (USHORT)((iSec / 2) | (tm.tm_min << 5) | (tm.tm_hour << 11));
}

/* HostFileInfoFromStat - directories report size 0, as OS/2 does.  The
 * host keeps no creation time, so creation and last write are both mtime,
 * packed once: the local-time conversion is the dearest part of listing an
 * entry after its system calls. */
void HostFileInfoFromStat(const struct stat *pst, ULONG attrFile, HostFileInfo *pInfo)
{
    HostPackTime(pst->st_mtime, &pInfo->fdateLastWrite, &pInfo->ftimeLastWrite);
    pInfo->fdateCreation = pInfo->fdateLastWrite;
    pInfo->ftimeCreation = pInfo->ftimeLastWrite;
    HostPackTime(pst->st_atime, &pInfo->fdateLastAccess, &pInfo->ftimeLastAccess);
    if (S_ISDIR(pst->st_mode)) {
        pInfo->cbFile = 0;
        pInfo->cbFileAlloc = 0;
    } else {
        pInfo->cbFile = (ULONGLONG)pst->st_size;
        pInfo->cbFileAlloc = (ULONGLONG)pst->st_blocks * 512u;
    }
    pInfo->attrFile = attrFile;
}

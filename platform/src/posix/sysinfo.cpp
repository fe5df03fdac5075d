/*
 * sysinfo.cpp - DosQuerySysInfo: the system values 1 to QSV_MAX.
 *
 * Values that have a host counterpart come from the host (page size, memory,
 * the processors the process may run on, clocks); the rest are the constants of the OS/2 release the
 * kit is written for (version 20.45, "Warp 4.5"), so that a program that
 * checks them sees a consistent system.
 */
#include "host.h"

#include <sched.h>
#include <string.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#define OS2_VERSION_MAJOR  20
#define OS2_VERSION_MINOR  45
#define OS2_SESSIONS       16       /* text and PM sessions */
#define OS2_VDM_SESSIONS   240
#define OS2_TIMER_TENTHS   310      /* timer interval, tenths of a millisecond */
#define OS2_ADDRESS_LIMIT  512      /* virtual address limit in megabytes */
#define OS2_MAX_PROCESSES  4095

/* The processors this process may run on: its affinity, so that a run
 * under taskset counts only those it was given; the online count when the
 * affinity cannot be read; at least 1. */
static ULONG ProcessorCount(void)
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return (ULONG)CPU_COUNT(&set);
    long cCpu = sysconf(_SC_NPROCESSORS_ONLN);
    return cCpu > 0 ? (ULONG)cCpu : 1;
}

/* QSV_BOOT_DRIVE: 1 for A: and so on; 0, which names no drive, when the
 * setting names none. */
static ULONG BootDriveValue(void)
{
    char chBoot = HostBootDrive();
    return chBoot == 0 ? 0 : (ULONG)(chBoot - 'A' + 1);
}

/* One system value.  Memory sizes are bytes, clamped to 32 bits as on a
 * 32-bit system with more memory than it can count. */
static ULONG SysValue(ULONG ulIndex)
{
    struct sysinfo si;
    switch (ulIndex) {
    case QSV_MAX_PATH_LENGTH:       return CCHMAXPATH;
    case QSV_MAX_TEXT_SESSIONS:     return OS2_SESSIONS;
    case QSV_MAX_PM_SESSIONS:       return OS2_SESSIONS;
    case QSV_MAX_VDM_SESSIONS:      return OS2_VDM_SESSIONS;
    case QSV_BOOT_DRIVE:            return BootDriveValue();
    case QSV_DYN_PRI_VARIATION:     return 1;
    case QSV_MAX_WAIT:              return 3;
    case QSV_MIN_SLICE:             return 32;
    case QSV_MAX_SLICE:             return 248;
    case QSV_PAGE_SIZE:             return (ULONG)sysconf(_SC_PAGESIZE);
    case QSV_VERSION_MAJOR:         return OS2_VERSION_MAJOR;
    case QSV_VERSION_MINOR:         return OS2_VERSION_MINOR;
    case QSV_VERSION_REVISION:      return 0;
    case QSV_MS_COUNT:              return HostMsCount();
    case QSV_TIME_LOW:              return (ULONG)((ULONGLONG)time(nullptr) & 0xFFFFFFFFu);
    case QSV_TIME_HIGH:             return (ULONG)((ULONGLONG)time(nullptr) >> 32);
    case QSV_TOTPHYSMEM:
        return sysinfo(&si) == 0 ? HostClamp32((ULONGLONG)si.totalram * si.mem_unit) : 0;
    case QSV_TOTRESMEM:
        return sysinfo(&si) == 0 ? HostClamp32((ULONGLONG)(si.totalram - si.freeram) * si.mem_unit) : 0;
    case QSV_TOTAVAILMEM:
    case QSV_MAXPRMEM:
    case QSV_MAXSHMEM:
    case QSV_MAXHPRMEM:
    case QSV_MAXHSHMEM:
        return sysinfo(&si) == 0 ? HostClamp32(((ULONGLONG)si.freeram + si.bufferram) * si.mem_unit) : 0;
    case QSV_TIMER_INTERVAL:        return OS2_TIMER_TENTHS;
    case QSV_MAX_COMP_LENGTH:       return CCHMAXPATHCOMP - 1;
    case QSV_FOREGROUND_FS_SESSION: return 1;
    case QSV_FOREGROUND_PROCESS:    return (ULONG)getpid();
    case QSV_NUMPROCESSORS:         return ProcessorCount();
    case QSV_MAXPROCESSES:          return OS2_MAX_PROCESSES;
    case QSV_VIRTUALADDRESSLIMIT:   return OS2_ADDRESS_LIMIT;
    case QSV_INT10ENABLED:          return 0;
    default:                        return 0;
    }
}

/*
 * DosQuerySysInfo - one ULONG per index from ulStart to ulLast, both in
 * 1..QSV_MAX and in order, else ERROR_INVALID_PARAMETER; cbBuf must hold
 * them all, else ERROR_BUFFER_OVERFLOW.  Nothing is written on failure.
 */
APIRET DosQuerySysInfo(ULONG ulStart, ULONG ulLast, PVOID pBuf, ULONG cbBuf)
{
    if (ulStart < 1 || ulLast > QSV_MAX || ulStart > ulLast || pBuf == nullptr)
        return ERROR_INVALID_PARAMETER;
    ULONG cValues = ulLast - ulStart + 1;
    if (cbBuf < cValues * sizeof(ULONG))
        return ERROR_BUFFER_OVERFLOW;
    for (ULONG i = 0; i < cValues; i++) {
        ULONG ulValue = SysValue(ulStart + i);
        memcpy((char *)pBuf + i * sizeof(ULONG), &ulValue, sizeof ulValue);
    }
    return NO_ERROR;
}

/*
 * timer.cpp - the host's monotonic clock, counted in microseconds: the
 * high-resolution timer (DosTmrQueryFreq, DosTmrQueryTime) and the
 * millisecond count of QSV_MS_COUNT and the keyboard's time stamps.
 */
#include "host.h"

#include <time.h>

#define TMR_FREQ 1000000u           /* ticks a second */

/* HostMicroseconds - see host.h. */
ULONGLONG HostMicroseconds(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (ULONGLONG)ts.tv_sec * TMR_FREQ + (ULONGLONG)ts.tv_nsec / (1000000000u / TMR_FREQ);
}

/* HostMsCount - see host.h. */
ULONG HostMsCount(void)
{
    return (ULONG)(HostMicroseconds() / (TMR_FREQ / 1000u));
}

/* DosTmrQueryFreq - see doscalls.h. */
APIRET DosTmrQueryFreq(PULONG pulTmrFreq)
{
    if (pulTmrFreq == nullptr)
        return ERROR_INVALID_PARAMETER;
    *pulTmrFreq = TMR_FREQ;
    return NO_ERROR;
}

/* DosTmrQueryTime - see doscalls.h. */
APIRET DosTmrQueryTime(PQWORD pqwTmrTime)
{
    if (pqwTmrTime == nullptr)
        return ERROR_INVALID_PARAMETER;
    ULONGLONG ull = HostMicroseconds();
    pqwTmrTime->ulLo = (ULONG)(ull & 0xFFFFFFFFu);
    pqwTmrTime->ulHi = (ULONG)(ull >> 32);
    return NO_ERROR;
}

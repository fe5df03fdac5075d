/*
 * timer.cpp - DosTmrQueryFreq and DosTmrQueryTime: the high-resolution
 * timer, the host's monotonic clock counted in microseconds.
 */
#include "host.h"

#include <time.h>

#define TMR_FREQ 1000000u           /* ticks a second */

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
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ULONGLONG ull = (ULONGLONG)ts.tv_sec * TMR_FREQ + (ULONGLONG)ts.tv_nsec / (1000000000u / TMR_FREQ);
    pqwTmrTime->ulLo = (ULONG)(ull & 0xFFFFFFFFu);
    pqwTmrTime->ulHi = (ULONG)(ull >> 32);
    return NO_ERROR;
}

/*
 * datetime.cpp - DosGetDateTime: the host clock in local time; DosSleep.
 */
#include "host.h"

#include <errno.h>
#include <time.h>

/*
 * DosGetDateTime - local date and time, to the hundredth of a second.
 * timezone is OS/2's: minutes west of UTC (positive in the Americas), from
 * the host's zone rules at that moment, so summer time is in it.  weekday 0
 * is Sunday.
 */
APIRET DosGetDateTime(PDATETIME pdt)
{
    if (pdt == nullptr)
        return ERROR_INVALID_PARAMETER;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    if (localtime_r(&ts.tv_sec, &tm) == nullptr)
        return ERROR_INVALID_PARAMETER;
    pdt->hours = (UCHAR)tm.tm_hour;
    pdt->minutes = (UCHAR)tm.tm_min;
    pdt->seconds = (UCHAR)(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    pdt->hundredths = (UCHAR)(ts.tv_nsec / 10000000);
    pdt->day = (UCHAR)tm.tm_mday;
    pdt->month = (UCHAR)(tm.tm_mon + 1);
    pdt->year = (USHORT)(tm.tm_year + 1900);
    pdt->timezone = (SHORT)(-tm.tm_gmtoff / 60);
    pdt->weekday = (UCHAR)tm.tm_wday;
    return NO_ERROR;
}

/*
 * DosSleep - suspends the calling thread for at least msec milliseconds.  A
 * signal that interrupts the wait does not cut it short.
 */
APIRET DosSleep(ULONG msec)
{
    struct timespec ts;
    ts.tv_sec = (time_t)(msec / 1000);
    ts.tv_nsec = (long)(msec % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return NO_ERROR;
}

/*
 * clock_wrap - a clock that a test sets, for the programs linked with
 * --wrap=DosGetDateTime and --wrap=DosSleep (snapshot_driver_clock,
 * karvex_agent_clock).
 *
 * With KARVEX_TEST_CLOCK=YYYYMMDD-HHMMSS in the environment the clock shows
 * that instant plus whatever the process has slept so far, and DosSleep
 * returns at once: a job that waits out a taken capsule name passes its
 * seconds without spending them, and two processes given the same instant
 * collide on the same name every time.  Without the variable both calls
 * are the host layer's own.
 */
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "doscalls.h"

extern "C" APIRET __real_DosGetDateTime(PDATETIME pdt);
extern "C" APIRET __real_DosSleep(ULONG msec);

namespace {

std::atomic<unsigned long long> g_msSlept(0);

/* The instant the variable names, as seconds of a UTC calendar; false when
 * it is unset or not of the form YYYYMMDD-HHMMSS. */
bool TestClockStart(time_t *pt)
{
    const char *psz = getenv("KARVEX_TEST_CLOCK");
    if (psz == nullptr || strlen(psz) != 15 || psz[8] != '-')
        return false;
    auto num = [&](int i, int cch) {
        int n = 0;
        for (int k = 0; k < cch; k++)
            n = n * 10 + (psz[i + k] - '0');
        return n;
    };
    struct tm tm = {};
    tm.tm_year = num(0, 4) - 1900;
    tm.tm_mon = num(4, 2) - 1;
    tm.tm_mday = num(6, 2);
    tm.tm_hour = num(9, 2);
    tm.tm_min = num(11, 2);
    tm.tm_sec = num(13, 2);
    *pt = timegm(&tm);
    return true;
}

}  // namespace

extern "C" APIRET __wrap_DosGetDateTime(PDATETIME pdt)
{
    time_t t;
    if (pdt == nullptr || !TestClockStart(&t))
        return __real_DosGetDateTime(pdt);
    unsigned long long ms = g_msSlept.load();
    t += (time_t)(ms / 1000);
    struct tm tm;
    gmtime_r(&t, &tm);
    memset(pdt, 0, sizeof(*pdt));
    pdt->hours = (UCHAR)tm.tm_hour;
    pdt->minutes = (UCHAR)tm.tm_min;
    pdt->seconds = (UCHAR)tm.tm_sec;
    pdt->hundredths = (UCHAR)(ms % 1000 / 10);
    pdt->day = (UCHAR)tm.tm_mday;
    pdt->month = (UCHAR)(tm.tm_mon + 1);
    pdt->year = (USHORT)(tm.tm_year + 1900);
    pdt->weekday = (UCHAR)tm.tm_wday;
    return NO_ERROR;
}

extern "C" APIRET __wrap_DosSleep(ULONG msec)
{
    time_t t;
    if (!TestClockStart(&t))
        return __real_DosSleep(msec);
    g_msSlept.fetch_add(msec);
    return NO_ERROR;
}

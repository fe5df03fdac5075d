/*
 * nameset_bench - the memory and time of the analyser's set of a capsule's
 * names (analyser/nameset.h), for the names of a CSV of N files (default
 * 1,000,000) shaped as the "million" workload's paths
 * ("dir123/sub45/file0001234.bin", 200 top folders of 100 subfolders).
 *
 * Prints the bytes the set allocated, the bytes of the names themselves
 * (what the CSV's first fields hold, terminators counted), the growth of
 * the peak resident memory while the set was built, and the time to add
 * every name and to look every one up as the added walk does (as written,
 * marking it met).  Usage: nameset_bench [N]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include "nameset.h"

static double Now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static long PeakKiB(void)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

/* The i-th file's path as a capsule of the workload records it. */
static void NameOf(long i, char *psz, size_t cch)
{
    snprintf(psz, cch, "dir%03ld/sub%02ld/file%07ld.bin", (i / 100) % 200, i % 100, i);
}

int main(int argc, char **argv)
{
    long cNames = argc > 1 ? atol(argv[1]) : 1000000;
    char szName[64];
    long cbNames = 0;
    long cFound = 0;
    NAMESET set;
    long kibBefore;
    double t0, t1, t2, tMake;
    unsigned long ulSink = 0;

    /* What making the names costs alone, taken off both figures below. */
    t0 = Now();
    for (long i = 0; i < cNames; i++) {
        NameOf(i, szName, sizeof szName);
        ulSink += (unsigned char)szName[20];
    }
    tMake = Now() - t0;

    NameSetInit(&set);
    kibBefore = PeakKiB();
    t0 = Now();
    for (long i = 0; i < cNames; i++) {
        NameOf(i, szName, sizeof szName);
        cbNames += (long)strlen(szName) + 1;
        if (!NameSetAdd(&set, szName)) {
            fprintf(stderr, "nameset_bench: name %ld could not be kept\n", i);
            return 1;
        }
    }
    t1 = Now();
    for (long i = 0; i < cNames; i++) {
        NameOf(i, szName, sizeof szName);
        cFound += NameSetMeet(&set, szName) == NAMESET_EXACT ? 1 : 0;
    }
    t2 = Now();

    printf("names %ld, found again %ld\n", cNames, cFound);
    printf("set allocated %.1f MiB (%.1f bytes a name): names' text %.1f MiB of %.1f MiB, "
           "table %lu slots of %zu bytes\n",
           (double)NameSetBytes(&set) / 1048576.0, (double)NameSetBytes(&set) / (double)cNames,
           (double)set.cbTextMax / 1048576.0, (double)cbNames / 1048576.0,
           (unsigned long)set.cSlots, sizeof(NAMESLOT));
    printf("peak resident memory grew by %.1f MiB\n", (double)(PeakKiB() - kibBefore) / 1024.0);
    printf("add %.3f s (%.0f ns a name), look up %.3f s (%.0f ns a name); making the names "
           "took %.3f s more each time (checksum %lu)\n",
           t1 - t0 - tMake, (t1 - t0 - tMake) * 1e9 / (double)cNames, t2 - t1 - tMake,
           (t2 - t1 - tMake) * 1e9 / (double)cNames, tMake, ulSink);
    NameSetFree(&set);
    return cFound == cNames ? 0 : 1;
}

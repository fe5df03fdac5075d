/*
 * readpolicy.cpp - what this host tells the file sums about reading many
 * files at once: KitReadersAtOnce and KitReadFromDevice.
 *
 * Every open and close of the threads that share one table of open files
 * in the kernel takes that table's lock.  Cached small files are opened,
 * read and closed in tens of microseconds, so past about eight threads
 * doing only that, the threads queue on the table (a spin lock at the top
 * of the profile) and the check of a folder of 200,000 files took twice as
 * long with fifteen as with eight.  A worker with a table of its own
 * (KitOwnFileTable, thread.cpp) meets no other there, and the scheduler
 * does not count it: the bound holds only what shares the process's table
 * (the caller's thread; every worker where the table cannot be unshared,
 * and in the thread sanitizer's build).  A thread whose file came from the disk spent its time waiting on
 * the device instead, adds nothing to that queue, and a cold disk answers
 * more requests at once: so such a thread is not bounded.  What came from
 * the disk is told by the time taken: more than FILESUMS_DISK_MICROSECONDS
 * plus a microsecond a KiB (1 GB/s, far below a copy from the cache).
 */
#include "host.h"
#include "kitext.h"
#include "kittune.h"

#include <atomic>

/* HostReadsFromCacheForce's: no read counts as the device's. */
static std::atomic<bool> g_fCacheOnly(false);

/* KitReadersAtOnce - see kitext.h. */
ULONG KitReadersAtOnce(void)
{
    return FILESUMS_FILE_READERS;
}

/* KitReadFromDevice - see kitext.h. */
BOOL KitReadFromDevice(ULONGLONG ullMicroseconds, ULONGLONG cbRead)
{
    if (g_fCacheOnly.load(std::memory_order_relaxed))
        return FALSE;
    return ullMicroseconds > FILESUMS_DISK_MICROSECONDS + cbRead / 1024u;
}

/* HostReadsFromCacheForce - see host.h. */
void HostReadsFromCacheForce(bool fOn)
{
    g_fCacheOnly.store(fOn, std::memory_order_relaxed);
}

/*
 * snapshot_driver - the agent's start-up without its window, then one or
 * more snapshot jobs, so that tests see the job's console lines and files
 * exactly as the agent leaves them.
 *
 *   snapshot_driver [--jobs N] [--next-second | --same-second] [--thread]
 *                   [--reenter] [--kill-before REL] [--uid N] [--print-boot]
 *
 *   --jobs N        run N jobs one after the other (default 1)
 *   --next-second   start every job in a second of its own
 *   --same-second   wait for a fresh second, then run the jobs back to back
 *                   (both waits read the job's own clock, DosGetDateTime,
 *                   which the _clock build lets a test set)
 *   --thread        run each job on a thread of SNAPSHOT_STACK_SIZE bytes,
 *                   started with AgentStartJob as the window does
 *   --raw-thread    run each job on a thread of exactly SNAPSHOT_STACK_SIZE
 *                   bytes, without the allowance the host layer adds
 *   --reenter       while the first job records its first file, start a
 *                   second job on another thread and wait until it returns
 *   --kill-before REL  end the process with SIGKILL when the last job's walk
 *                   reaches the file REL (its path below the drive's root),
 *                   before the job records it, as a closed window or a
 *                   killed agent ends a job
 *   --uid N         drop to user and group N first (exit 77 when refused)
 *   --print-boot    print "QueryBootDrive %d %s\n" after the boot query
 *
 * Built a second time as snapshot_driver_oldsys, on a system that knows
 * fewer system values than the agent asks for, so the boot query fails;
 * and a third time as snapshot_driver_counted, which counts every thread
 * the process starts (its link wraps pthread_create) and, at its end,
 * prints to standard error
 *   "threads: N started, N through the layer, N at most at once\n"
 * the last as the host layer counted them.
 */
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "agent.h"
#include "capsule.h"
#include "crc32.h"
#include "crt.h"
#include "doscalls.h"
#include "fsquery.h"
#include "rcopy.h"
#include "settings.h"
#include "snapshot.h"

#ifdef DRIVER_COUNT_THREADS
#include "host.h"

/* Every pthread_create of the kit's code passes here. */
std::atomic<unsigned long> g_cCreated(0);

extern "C" int __real_pthread_create(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

extern "C" int __wrap_pthread_create(pthread_t *pth, const pthread_attr_t *pAttr,
                                     void *(*pfnStart)(void *), void *pvArg)
{
    int iErr = __real_pthread_create(pth, pAttr, pfnStart, pvArg);
    if (iErr == 0)
        g_cCreated++;
    return iErr;
}
#endif

namespace {

/* Starts one job on a thread as the window does and waits for its end. */
bool RunJobOnThread()
{
    TID tid;
    if (AgentStartJob(&tid) != NO_ERROR) {
        fprintf(stderr, "snapshot_driver: AgentStartJob failed\n");
        return false;
    }
    DosWaitThread(&tid, DCWW_WAIT);
    return true;
}

void *JobOnRawThread(void *)
{
    SnapshotThread(nullptr);
    return nullptr;
}

/* One job on a thread of exactly SNAPSHOT_STACK_SIZE bytes, thread-local
 * block included, joined. */
bool RunJobOnRawThread()
{
    pthread_attr_t attr;
    pthread_t tid;
    pthread_attr_init(&attr);
    if (pthread_attr_setstacksize(&attr, SNAPSHOT_STACK_SIZE) != 0 ||
        pthread_create(&tid, &attr, JobOnRawThread, nullptr) != 0) {
        fprintf(stderr, "snapshot_driver: cannot start a thread of %u bytes\n",
                (unsigned)SNAPSHOT_STACK_SIZE);
        return false;
    }
    pthread_join(tid, nullptr);
    pthread_attr_destroy(&attr);
    return true;
}

std::atomic<bool> fReentered(false);

/* RecordFile, but the first call first has a second job tried meanwhile. */
USHORT ReenterAction(PSZ pszSource, PSZ pszTarget)
{
    if (!fReentered.exchange(true))
        RunJobOnThread();
    return RecordFile(pszSource, pszTarget);
}

std::string sKillRel;
std::atomic<bool> fLastJob(false);

/* RecordFile, but the last job dies at sKillRel without recording it. */
USHORT KillAction(PSZ pszSource, PSZ pszTarget)
{
    if (fLastJob.load() && strlen(pszSource) > 3 && sKillRel == pszSource + 3) {
        fflush(stdout);
        raise(SIGKILL);
    }
    return RecordFile(pszSource, pszTarget);
}

/* Waits on the clock the job itself reads, so that a test clock
 * (snapshot_driver_clock, KARVEX_TEST_CLOCK) passes the second at once. */
void WaitForNextSecond()
{
    DATETIME dtStart, dt;
    DosGetDateTime(&dtStart);
    do {
        DosSleep(5);
        DosGetDateTime(&dt);
    } while (dt.seconds == dtStart.seconds && dt.minutes == dtStart.minutes && dt.hours == dtStart.hours &&
             dt.day == dtStart.day);
}

}  // namespace

#ifdef DRIVER_OLD_SYSTEM
/* Linked with --wrap=DosQuerySysInfo: this system knows the values up to
 * QSV_FOREGROUND_PROCESS only and refuses any range beyond them. */
extern "C" APIRET __real_DosQuerySysInfo(ULONG ulStart, ULONG ulLast, PVOID pBuf, ULONG cbBuf);
extern "C" APIRET __wrap_DosQuerySysInfo(ULONG ulStart, ULONG ulLast, PVOID pBuf, ULONG cbBuf)
{
    if (ulLast > QSV_FOREGROUND_PROCESS)
        return ERROR_INVALID_PARAMETER;
    return __real_DosQuerySysInfo(ulStart, ulLast, pBuf, cbBuf);
}
#endif

int main(int argc, char **argv)
{
    int  cJobs = 1;
    bool fNextSecond = false, fSameSecond = false, fThread = false, fRawThread = false;
    bool fReenter = false, fPrintBoot = false;
    long lUid = -1;

    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--jobs") && i + 1 < argc)
            cJobs = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--next-second"))
            fNextSecond = true;
        else if (!strcmp(argv[i], "--same-second"))
            fSameSecond = true;
        else if (!strcmp(argv[i], "--thread"))
            fThread = true;
        else if (!strcmp(argv[i], "--raw-thread"))
            fRawThread = true;
        else if (!strcmp(argv[i], "--reenter"))
            fReenter = true;
        else if (!strcmp(argv[i], "--kill-before") && i + 1 < argc)
            sKillRel = argv[++i];
        else if (!strcmp(argv[i], "--uid") && i + 1 < argc)
            lUid = atol(argv[++i]);
        else if (!strcmp(argv[i], "--print-boot"))
            fPrintBoot = true;
        else {
            fprintf(stderr, "snapshot_driver: unknown argument %s\n", argv[i]);
            return 2;
        }
    }

    if (lUid >= 0) {
        if (setgroups(0, nullptr) != 0 || setgid((gid_t)lUid) != 0 || setuid((uid_t)lUid) != 0) {
            perror("snapshot_driver: cannot change user");
            return 77;
        }
    }

    /* The agent's start-up, minus the process type and the window. */
    if (!SettingsCheck())
        return 1;
    int rcBoot = QueryBootDrive();
    AgentCheckBootDrive();
    if (fPrintBoot)
        printf("QueryBootDrive %d %s\n", rcBoot, szBootDrive);
    AgentReadHome();
    Crc32BuildTables();
    SnapshotSetupWalker();
    AgentMakeStore();

    if (fReenter) {
        static const RCOPYVARIANT varReenter = {ReenterAction, IsIgnoredDir, TRUE, TRUE, IsIncludedDir};
        RCopySetVariant(&varReenter);
    }
    if (!sKillRel.empty()) {
        static const RCOPYVARIANT varKill = {KillAction, IsIgnoredDir, TRUE, TRUE, IsIncludedDir};
        RCopySetVariant(&varKill);
    }

    if (fSameSecond)
        WaitForNextSecond();
    for (int i = 0; i < cJobs; i++) {
        if (fNextSecond && i > 0)
            WaitForNextSecond();
        fLastJob.store(i == cJobs - 1);
        if (fThread) {
            if (!RunJobOnThread())
                return 1;
        } else if (fRawThread) {
            if (!RunJobOnRawThread())
                return 1;
        } else {
            SnapshotThread(nullptr);
        }
    }
    fflush(stdout);
#ifdef DRIVER_COUNT_THREADS
    ULONG cStarted, cMost;
    HostThreadCounts(&cStarted, &cMost);
    fprintf(stderr, "threads: %lu started, %lu through the layer, %lu at most at once\n",
            g_cCreated.load(), (unsigned long)cStarted, (unsigned long)cMost);
#endif
    return 0;
}

/*
 * thread.cpp - DosCreateThread and DosWaitThread on POSIX threads, and the
 * thread start that _beginthread (crt_thread.cpp) shares with them.
 *
 * Every thread started here is a detached POSIX thread with a record in
 * one table: its id and whether it has ended.  The record outlives the
 * thread until a DosWaitThread has seen it end, as OS/2 keeps an ended
 * thread for the wait that recovers it; a thread that nobody waits for
 * leaves a record of a few bytes, never its stack.  One lock and one
 * condition guard the table: the end of any thread is announced to every
 * waiter, and each looks whether it is the end it waits for.  The same lock
 * counts the threads whose function still runs, and the most there were at
 * once (HostThreadCounts): a thread stops counting before its end is
 * announced, so a wait that has seen the end never finds it counted.
 *
 * The stack.  On OS/2 a thread's stack holds the program's own frames; the
 * system's work happens behind a call gate on another stack.  Here the
 * host layer and the C library run on the thread's stack too (a directory
 * search, a printf with its conversion buffers), and a sanitizer build
 * widens every frame.  So the stack is the size asked plus an allowance for
 * the layer, times the build's KARVEX_STACK_SCALE, rounded up to whole
 * pages and to the host's minimum: a program that asks for 32 KiB for a
 * deep walk gets at least its 32 KiB for its own frames.
 */
#include "host.h"

#include "kitext.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <map>

#define MAIN_THREAD_ID 1

/* What a new thread runs: a C runtime function of a pointer, or an OS/2
 * thread function of a ULONG. */
struct ThreadStart {
    void (*pfnC)(void *);
    void *pvArg;
    PFNTHREAD pfnOs2;
    ULONG ulParam;
    TID tid;
};

/* The threads started and not yet waited for: true once ended. */
static HostLock g_lockThreads;
static HostCond g_condEnded;
static ULONG g_cRunning, g_cMostRunning, g_cStarted;    /* under g_lockThreads */
static std::map<TID, bool> &g_mapThreads = *new std::map<TID, bool>;

/* The stack size to ask the host for: see the comment at the top. */
static size_t HostStackSize(ULONG cbStack)
{
    size_t cb = ((size_t)cbStack + HOST_STACK_ALLOWANCE) * KARVEX_STACK_SCALE;
    long cbMin = sysconf(_SC_THREAD_STACK_MIN);
    if (cbMin < PTHREAD_STACK_MIN)
        cbMin = PTHREAD_STACK_MIN;
    if (cb < (size_t)cbMin)
        cb = (size_t)cbMin;
    long cbPage = sysconf(_SC_PAGESIZE);
    if (cbPage <= 0)
        cbPage = 4096;
    return (cb + (size_t)cbPage - 1) / (size_t)cbPage * (size_t)cbPage;
}

/* The new thread: takes its id, runs the program's function, and marks
 * its record ended. */
static void *ThreadMain(void *pv)
{
    ThreadStart start = *(ThreadStart *)pv;
    delete (ThreadStart *)pv;
    HostSetThreadOrdinal(start.tid);
    if (start.pfnOs2 != nullptr)
        start.pfnOs2(start.ulParam);
    else
        start.pfnC(start.pvArg);

    HostHold hold(g_lockThreads);
    g_cRunning--;
    g_mapThreads[start.tid] = true;
    g_condEnded.WakeAll();
    return nullptr;
}

/*
 * StartThread - a detached thread for *pStart (taken over, freed here when
 * the thread does not start), recorded before it runs so that a wait
 * issued at once finds it.
 */
static APIRET StartThread(ThreadStart *pStart, ULONG cbStack, TID *ptid)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete pStart;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    pStart->tid = HostNextThreadOrdinal();
    TID tid = pStart->tid;
    {
        HostHold hold(g_lockThreads);
        g_mapThreads[tid] = false;
        g_cStarted++;
        if (++g_cRunning > g_cMostRunning)
            g_cMostRunning = g_cRunning;
    }

    int iErr = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (iErr == 0)
        iErr = pthread_attr_setstacksize(&attr, HostStackSize(cbStack));
    pthread_t th;
    if (iErr == 0)
        iErr = pthread_create(&th, &attr, ThreadMain, pStart);
    pthread_attr_destroy(&attr);
    if (iErr != 0) {
        delete pStart;
        HostHold hold(g_lockThreads);
        g_mapThreads.erase(tid);
        g_cStarted--;
        g_cRunning--;
        return HostErrorIn(HOST_ERR_THREAD, iErr);
    }
    *ptid = tid;
    return NO_ERROR;
}

/* HostStartThread - see host.h. */
APIRET HostStartThread(void (*pfnStart)(void *), void *pvArg, ULONG cbStack, TID *ptid)
{
    if (pfnStart == nullptr || ptid == nullptr)
        return ERROR_INVALID_PARAMETER;
    return StartThread(new ThreadStart{pfnStart, pvArg, nullptr, 0, 0}, cbStack, ptid);
}

/*
 * DosCreateThread - see doscalls.h.  STACK_COMMITTED changes nothing: the
 * host commits a stack's pages as they are touched either way.
 */
APIRET DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG param, ULONG flag, ULONG cbStack)
{
    if (ptid == nullptr || pfn == nullptr || (flag & ~(ULONG)STACK_COMMITTED) != 0)
        return ERROR_INVALID_PARAMETER;
    return StartThread(new ThreadStart{nullptr, nullptr, pfn, param, 0}, cbStack, ptid);
}

/* Whether the calling thread opens in a file table of its own. */
static thread_local bool t_fOwnTable = false;

/* HostFileTablesShared's: threads asking for a table of their own keep the
 * process's, as on a host without one. */
static std::atomic<bool> g_fTablesShared(false);

/*
 * KitOwnFileTable - see kitext.h.  The scheduler asks, rather than every
 * thread started here taking a table: the job thread and the window's are
 * started the same way (DosCreateThread) and keep the process's table,
 * which the program's own handles live in; only the workers know that
 * they open and close nothing but their own.  The table starts with the
 * standard handles alone: a copy of every descriptor open now would keep
 * another thread's files (a list locked by its open, a pipe's write end)
 * open until the worker ends, long after their thread closed them.
 */
BOOL KitOwnFileTable(void)
{
#if defined(__SANITIZE_THREAD__)
    /* The thread sanitizer keeps one record per descriptor number for the
     * whole process: two tables' descriptor 5 would read to it as one
     * descriptor raced on.  Its build checks the threads on the shared
     * table, which is what a host that refuses a table of its own runs. */
    return FALSE;
#else
    if (!t_fOwnTable && !g_fTablesShared.load(std::memory_order_relaxed))
        t_fOwnTable = close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_UNSHARE) == 0;
    return t_fOwnTable ? TRUE : FALSE;
#endif
}

/* HostFileTablesShared - see host.h. */
void HostFileTablesShared(bool fShared)
{
    g_fTablesShared.store(fShared, std::memory_order_relaxed);
}

/* HostOwnsFileTable - see host.h. */
bool HostOwnsFileTable(void)
{
    return t_fOwnTable;
}

/* HostThreadCounts - see host.h. */
void HostThreadCounts(ULONG *pcStarted, ULONG *pcMostRunning)
{
    HostHold hold(g_lockThreads);
    *pcStarted = g_cStarted;
    *pcMostRunning = g_cMostRunning;
}

/* An ended thread that this wait may take: *ptid itself, or with 0 any. */
static bool FindEnded(TID tidWanted, TID *ptidEnded)
{
    if (tidWanted != 0) {
        auto it = g_mapThreads.find(tidWanted);
        if (it == g_mapThreads.end() || !it->second)
            return false;
        *ptidEnded = tidWanted;
        return true;
    }
    for (const auto &[tid, fEnded] : g_mapThreads) {
        if (fEnded) {
            *ptidEnded = tid;
            return true;
        }
    }
    return false;
}

/* Whether a thread other than the caller is recorded: one that "any" may
 * still wait for. */
static bool OtherThreads(void)
{
    size_t cOwn = g_mapThreads.count(HostThreadOrdinal());
    return g_mapThreads.size() > cOwn;
}

/*
 * DosWaitThread - see doscalls.h.  The record goes with the wait that
 * reports the end, so each end is reported once.
 */
APIRET DosWaitThread(PTID ptid, ULONG option)
{
    if (ptid == nullptr || (option != DCWW_WAIT && option != DCWW_NOWAIT))
        return ERROR_INVALID_PARAMETER;
    TID tidWanted = *ptid;
    if (tidWanted == MAIN_THREAD_ID || tidWanted == HostThreadOrdinal())
        return ERROR_INVALID_THREADID;

    APIRET rc = NO_ERROR;
    TID tidEnded = 0;
    HostHold hold(g_lockThreads);
    for (;;) {
        if (FindEnded(tidWanted, &tidEnded)) {
            g_mapThreads.erase(tidEnded);
            *ptid = tidEnded;
            break;
        }
        bool fKnown = tidWanted != 0 ? g_mapThreads.count(tidWanted) != 0 : OtherThreads();
        if (!fKnown) {
            rc = ERROR_INVALID_THREADID;
            break;
        }
        if (option == DCWW_NOWAIT) {
            rc = ERROR_THREAD_NOT_TERMINATED;
            break;
        }
        g_condEnded.Wait(hold);
    }
    return rc;
}

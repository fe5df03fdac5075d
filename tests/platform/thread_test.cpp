/*
 * Threads and semaphores of the Control Program as OS/2 defines them:
 * DosCreateThread and DosWaitThread, event and mutex semaphores with their
 * return codes, and the processor count that follows the affinity.
 *
 * The expected codes are those of the OS/2 Control Program Reference.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "crt.h"
#include "doscalls.h"
#include "host.h"
#include "kitext.h"

namespace {

/* Milliseconds on the monotonic clock. */
long long NowMs()
{
    // Whole milliseconds, the rest dropped: 2 s and 345678901 ns give 2345. Rounding both readings
    // down cannot make a real wait of 120 ms look like 119, so the tests may compare differences
    // with >=.
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Returns once cWaiters threads are inside DosWaitEventSem on hev. */
void WaitForWaiters(HEV hev, ULONG cWaiters)
{
    while (HostEventSemWaiters(hev) < cWaiters)
        std::this_thread::yield();
}

/* ---- Threads ------------------------------------------------------------ */

std::atomic<ULONG> g_ulSeenParam, g_ulSeenOrdinal;
// Shared by the DosWaitThread tests, which run one after the other: each creates it before
// starting its threads and closes it only after waiting for them.
HEV g_hevGo;

// Leaves what the thread saw of itself in the two globals. They are read after DosWaitThread has
// reported its end, when both stores are done.
void RecordThread(ULONG ulParam)
{
    PTIB ptib;
    DosGetInfoBlocks(&ptib, nullptr);
    g_ulSeenOrdinal.store(ptib->tib_ordinal);
    g_ulSeenParam.store(ulParam);
}

/* Waits for g_hevGo, so that a test decides when it ends. */
void HeldThread(ULONG)
{
    DosWaitEventSem(g_hevGo, SEM_INDEFINITE_WAIT);
}

TEST(DosCreateThread, RunsTheFunctionWithItsParameterUnderItsId)
{
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, RecordThread, 0xC0FFEEu, CREATE_READY | STACK_COMMITTED, 65536),
              (APIRET)NO_ERROR);
    EXPECT_GT(tid, 1u);
    // DosWaitThread takes the id through a pointer it may write to, so a copy is passed and tid
    // stays as the value to compare with.
    TID tidWait = tid;
    ASSERT_EQ(DosWaitThread(&tidWait, DCWW_WAIT), (APIRET)NO_ERROR);
    EXPECT_EQ(tidWait, tid);
    EXPECT_EQ(g_ulSeenParam.load(), 0xC0FFEEu);
    EXPECT_EQ(g_ulSeenOrdinal.load(), tid);
    /* Its end was reported once. */
    EXPECT_EQ(DosWaitThread(&tidWait, DCWW_WAIT), (APIRET)ERROR_INVALID_THREADID);
}

TEST(DosCreateThread, RefusedArguments)
{
    // Never given a value: the rows need only an address that is not null, and every call is
    // expected to be refused.
    TID tid;
    struct {
        const char *why;
        PTID ptid;
        PFNTHREAD pfn;
        ULONG flag;
    } cases[] = {
        {"no place for the id", nullptr, RecordThread, CREATE_READY},
        {"no function", &tid, nullptr, CREATE_READY},
        {"suspended: there is no DosResumeThread", &tid, RecordThread, CREATE_SUSPENDED},
        {"an unknown flag", &tid, RecordThread, 0x10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(DosCreateThread(c.ptid, c.pfn, 0, c.flag, 65536), (APIRET)ERROR_INVALID_PARAMETER);
    }
}

TEST(DosWaitThread, ReturnCodes)
{
    // Created reset, so HeldThread stays blocked while the table is checked. Were it posted, the
    // thread could end early and the row without waiting would not see it running.
    ASSERT_EQ(DosCreateEventSem(nullptr, &g_hevGo, 0, FALSE), (APIRET)NO_ERROR);
    TID tidHeld;
    ASSERT_EQ(DosCreateThread(&tidHeld, HeldThread, 0, CREATE_READY, 65536), (APIRET)NO_ERROR);

    PTIB ptib;
    // The caller's own id is asked for at run time, so the second row holds whichever thread runs
    // the test.
    DosGetInfoBlocks(&ptib, nullptr);
    struct {
        const char *why;
        TID tid;
        ULONG option;
        APIRET rc;
    } cases[] = {
        {"thread 1", 1, DCWW_WAIT, ERROR_INVALID_THREADID},
        {"the caller itself", ptib->tib_ordinal, DCWW_WAIT, ERROR_INVALID_THREADID},
        {"a thread that never was", 999999, DCWW_WAIT, ERROR_INVALID_THREADID},
        {"running, without waiting", tidHeld, DCWW_NOWAIT, ERROR_THREAD_NOT_TERMINATED},
        {"an unknown option", tidHeld, 7, ERROR_INVALID_PARAMETER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The table is const and the call wants a pointer it can write to, hence a copy for each
        // row.
        TID tid = c.tid;
        EXPECT_EQ(DosWaitThread(&tid, c.option), c.rc);
    }

    /* Ended before the wait: reported at once, also without waiting. */
    DosPostEventSem(g_hevGo);
    TID tid = tidHeld;
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), (APIRET)NO_ERROR);
    // Closed only after the thread has ended, since closing an event that a thread still waits for
    // gives ERROR_SEM_BUSY.
    EXPECT_EQ(DosCloseEventSem(g_hevGo), (APIRET)NO_ERROR);
}

TEST(DosWaitThread, AnyThreadReportsEachEndOnce)
{
    // Created already posted, so the three threads do not block and may end in any order, even
    // before the first wait.
    ASSERT_EQ(DosCreateEventSem(nullptr, &g_hevGo, 0, TRUE), (APIRET)NO_ERROR);
    TID atid[3];
    for (TID &tid : atid)
        ASSERT_EQ(DosCreateThread(&tid, HeldThread, 0, CREATE_READY, 65536), (APIRET)NO_ERROR);
    std::vector<TID> ended;
    for (int i = 0; i < 3; i++) {
        // An id of 0 asks for whichever thread ends, and the call writes that thread's id back. It
        // is set to 0 again each round, or the next wait would name the thread just reported.
        TID tid = 0;
        ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), (APIRET)NO_ERROR);
        ended.push_back(tid);
    }
    // The order of the ends is not fixed, so they are sorted. atid is not, so the comparison also
    // relies on ids rising from one creation to the next. An end reported twice would show as a
    // mismatch.
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, std::vector<TID>(atid, atid + 3));
    EXPECT_EQ(DosCloseEventSem(g_hevGo), (APIRET)NO_ERROR);
}

void BeginThreadBody(void *pv)
{
    *(int *)pv = 42;
}

TEST(DosWaitThread, WaitsForAThreadOfBeginThread)
{
    // Static, so the thread still has a valid place to write to if a failed ASSERT leaves the test
    // before the thread has ended.
    static int iMarker = 0;
    int iTid = _beginthread(BeginThreadBody, nullptr, 32768, &iMarker);
    // Checked while still signed: a negative result would turn into a huge id in the cast below.
    ASSERT_GT(iTid, 1);
    TID tid = (TID)iTid;
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), (APIRET)NO_ERROR);
    EXPECT_EQ(iMarker, 42);
}

/* ---- Event semaphores ------------------------------------------------- */

TEST(EventSem, PostResetAndTheirCodes)
{
    HEV hev;
    ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), (APIRET)NO_ERROR);
    // Starts at a value the call cannot be expected to give, so the 0 below proves that the count
    // is written even with ERROR_ALREADY_RESET.
    ULONG cPosts = 99;
    EXPECT_EQ(DosResetEventSem(hev, &cPosts), (APIRET)ERROR_ALREADY_RESET);
    EXPECT_EQ(cPosts, 0u);
    EXPECT_EQ(DosWaitEventSem(hev, SEM_IMMEDIATE_RETURN), (APIRET)ERROR_TIMEOUT);
    EXPECT_EQ(DosPostEventSem(hev), (APIRET)NO_ERROR);
    // A post to a posted event reports an error code but still counts: one post that succeeded and
    // two of these make the 3 that the reset returns.
    EXPECT_EQ(DosPostEventSem(hev), (APIRET)ERROR_ALREADY_POSTED);
    EXPECT_EQ(DosPostEventSem(hev), (APIRET)ERROR_ALREADY_POSTED);
    /* Posted stays posted: every wait returns until the reset. */
    EXPECT_EQ(DosWaitEventSem(hev, SEM_IMMEDIATE_RETURN), (APIRET)NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(hev, SEM_INDEFINITE_WAIT), (APIRET)NO_ERROR);
    EXPECT_EQ(DosResetEventSem(hev, &cPosts), (APIRET)NO_ERROR);
    EXPECT_EQ(cPosts, 3u);
    // The place for the count may be null. The code also shows that the reset before it took
    // effect.
    EXPECT_EQ(DosResetEventSem(hev, nullptr), (APIRET)ERROR_ALREADY_RESET);
    EXPECT_EQ(DosCloseEventSem(hev), (APIRET)NO_ERROR);
    EXPECT_EQ(DosPostEventSem(hev), (APIRET)ERROR_INVALID_HANDLE);

    ASSERT_EQ(DosCreateEventSem(nullptr, &hev, DC_SEM_SHARED, TRUE), (APIRET)NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(hev, SEM_IMMEDIATE_RETURN), (APIRET)NO_ERROR);
    // Creation in the posted state counts as the first post. The loop runs from 1 to 65534 and
    // adds 65534 more, which makes 65535, the most an event holds.
    for (ULONG i = 1; i < 65535; i++)
        ASSERT_EQ(DosPostEventSem(hev), (APIRET)ERROR_ALREADY_POSTED) << i;
    // The refused post is not counted: the reset below still returns 65535.
    EXPECT_EQ(DosPostEventSem(hev), (APIRET)ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(DosResetEventSem(hev, &cPosts), (APIRET)NO_ERROR);
    EXPECT_EQ(cPosts, 65535u);
    EXPECT_EQ(DosCloseEventSem(hev), (APIRET)NO_ERROR);
}

TEST(EventSem, RefusedCreates)
{
    HEV hev;
    EXPECT_EQ(DosCreateEventSem("\\SEM32\\KARVEX", &hev, 0, FALSE), (APIRET)ERROR_INVALID_NAME);
    EXPECT_EQ(DosCreateEventSem(nullptr, nullptr, 0, FALSE), (APIRET)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCreateEventSem(nullptr, &hev, 0x80, FALSE), (APIRET)ERROR_INVALID_PARAMETER);
    // Zero is refused as a handle, so a handle variable cleared to 0 names no semaphore.
    EXPECT_EQ(DosWaitEventSem(0, SEM_IMMEDIATE_RETURN), (APIRET)ERROR_INVALID_HANDLE);
}

TEST(EventSem, TimeoutIsKept)
{
    HEV hev;
    ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), (APIRET)NO_ERROR);
    // Read before the wait starts, so the difference covers all of it. Only the lower bound is
    // tested, because a busy machine may wake the thread late.
    long long msStart = NowMs();
    EXPECT_EQ(DosWaitEventSem(hev, 120), (APIRET)ERROR_TIMEOUT);
    EXPECT_GE(NowMs() - msStart, 120);
    EXPECT_EQ(DosCloseEventSem(hev), (APIRET)NO_ERROR);
}

/* Every thread waiting when the event is posted is released, even when
 * the event is reset again before it runs. */
TEST(EventSem, PostReleasesEveryWaiterEvenIfResetAtOnce)
{
    HEV hev;
    ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), (APIRET)NO_ERROR);
    std::atomic<int> cReleased(0);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; i++) {
        waiters.emplace_back([&] {
            if (DosWaitEventSem(hev, 10000) == NO_ERROR)
                cReleased++;
        });
    }
    /* The post must find all four inside their wait, as the event itself
     * counts them: one that came to its wait after the reset would time out
     * and be taken for the fault. */
    WaitForWaiters(hev, 4);
    /* While they wait, the event cannot be closed. */
    EXPECT_EQ(DosCloseEventSem(hev), (APIRET)ERROR_SEM_BUSY);
    EXPECT_EQ(DosPostEventSem(hev), (APIRET)NO_ERROR);
    ULONG cPosts;
    EXPECT_EQ(DosResetEventSem(hev, &cPosts), (APIRET)NO_ERROR);
    for (std::thread &t : waiters)
        t.join();
    EXPECT_EQ(cReleased.load(), 4);
    EXPECT_EQ(DosCloseEventSem(hev), (APIRET)NO_ERROR);
}

/* ---- Mutex semaphores ------------------------------------------------- */

TEST(MutexSem, NestedRequestsAndOwnership)
{
    HMTX hmtx;
    // TRUE makes the creator the owner with a count of one, and the request below makes it two.
    // That is why two releases succeed further down and the third gives ERROR_NOT_OWNER.
    ASSERT_EQ(DosCreateMutexSem(nullptr, &hmtx, 0, TRUE), (APIRET)NO_ERROR);
    EXPECT_EQ(DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT), (APIRET)NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(hmtx), (APIRET)ERROR_SEM_BUSY);

    /* Another thread: not the owner, and it times out while it waits. */
    APIRET rcRelease = 0, rcRequest = 0;
    // Plain variables are enough for the results of the other thread, since they are read only
    // after its join.
    long long msWaited = 0;
    std::thread other([&] {
        rcRelease = DosReleaseMutexSem(hmtx);
        long long msStart = NowMs();
        rcRequest = DosRequestMutexSem(hmtx, 100);
        msWaited = NowMs() - msStart;
    });
    other.join();
    EXPECT_EQ(rcRelease, (APIRET)ERROR_NOT_OWNER);
    EXPECT_EQ(rcRequest, (APIRET)ERROR_TIMEOUT);
    EXPECT_GE(msWaited, 100);

    EXPECT_EQ(DosReleaseMutexSem(hmtx), (APIRET)NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(hmtx), (APIRET)NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(hmtx), (APIRET)ERROR_NOT_OWNER);

    /* Free now: the other thread gets it at once. */
    std::thread taker([&] {
        // Does not wait, so one request left over by the first thread would show as an error here.
        rcRequest = DosRequestMutexSem(hmtx, SEM_IMMEDIATE_RETURN);
        rcRelease = DosReleaseMutexSem(hmtx);
    });
    taker.join();
    EXPECT_EQ(rcRequest, (APIRET)NO_ERROR);
    EXPECT_EQ(rcRelease, (APIRET)NO_ERROR);

    // Requests nest up to 65535 and the next one is refused without being counted. The same number
    // of releases therefore frees the mutex, which the successful close confirms.
    for (ULONG i = 0; i < 65535; i++)
        ASSERT_EQ(DosRequestMutexSem(hmtx, SEM_IMMEDIATE_RETURN), (APIRET)NO_ERROR) << i;
    EXPECT_EQ(DosRequestMutexSem(hmtx, SEM_IMMEDIATE_RETURN), (APIRET)ERROR_TOO_MANY_SEM_REQUESTS);
    for (ULONG i = 0; i < 65535; i++)
        ASSERT_EQ(DosReleaseMutexSem(hmtx), (APIRET)NO_ERROR) << i;
    EXPECT_EQ(DosCloseMutexSem(hmtx), (APIRET)NO_ERROR);
    EXPECT_EQ(DosRequestMutexSem(hmtx, SEM_IMMEDIATE_RETURN), (APIRET)ERROR_INVALID_HANDLE);
}

/* Many threads adding under the mutex lose no update. */
HMTX g_hmtxCount;
// Deliberately not atomic: the mutex alone keeps two threads from reading the same value and
// losing one of their additions.
long g_lCount;

void AddThread(ULONG cAdds)
{
    for (ULONG i = 0; i < cAdds; i++) {
        DosRequestMutexSem(g_hmtxCount, SEM_INDEFINITE_WAIT);
        g_lCount++;
        DosReleaseMutexSem(g_hmtxCount);
    }
}

TEST(MutexSem, ExcludesEveryOtherThread)
{
    ASSERT_EQ(DosCreateMutexSem(nullptr, &g_hmtxCount, 0, FALSE), (APIRET)NO_ERROR);
    g_lCount = 0;
    TID atid[8];
    for (TID &tid : atid)
        ASSERT_EQ(DosCreateThread(&tid, AddThread, 20000, CREATE_READY, 65536), (APIRET)NO_ERROR);
    // Each thread is waited for by its id, so all additions are done before the total is read: 8
    // times 20000 is 160000.
    for (TID &tid : atid)
        ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), (APIRET)NO_ERROR);
    EXPECT_EQ(g_lCount, 8L * 20000);
    EXPECT_EQ(DosCloseMutexSem(g_hmtxCount), (APIRET)NO_ERROR);
}

/* A handle is of one kind, and a closed one stays invalid when its record
 * serves the next semaphore. */
TEST(Semaphores, HandlesOfTheWrongKindOrClosedAreRefused)
{
    HEV hev;
    HMTX hmtx;
    ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), (APIRET)NO_ERROR);
    ASSERT_EQ(DosCreateMutexSem(nullptr, &hmtx, 0, FALSE), (APIRET)NO_ERROR);
    EXPECT_EQ(DosRequestMutexSem(hev, SEM_IMMEDIATE_RETURN), (APIRET)ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosPostEventSem(hmtx), (APIRET)ERROR_INVALID_HANDLE);
    ASSERT_EQ(DosCloseEventSem(hev), (APIRET)NO_ERROR);
    HEV hevNext;
    ASSERT_EQ(DosCreateEventSem(nullptr, &hevNext, 0, FALSE), (APIRET)NO_ERROR);
    EXPECT_NE(hevNext, hev);
    EXPECT_EQ(DosPostEventSem(hev), (APIRET)ERROR_INVALID_HANDLE);
    // The old handle must not reach the new semaphore either: the close of hevNext below succeeds
    // only if this call left it open.
    EXPECT_EQ(DosCloseEventSem(hev), (APIRET)ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosCloseEventSem(hevNext), (APIRET)NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(hmtx), (APIRET)NO_ERROR);
}

/* ---- File tables ------------------------------------------------------ */

/* What a thread saw of descriptors while the test's thread looked at its. */
struct TableProbe {
    bool fOwn;                  /* the thread asks for a table of its own */
    int fdBefore;               /* opened by the test before the thread began */
    const char *pszFile;        /* the file the thread opens */
    HEV hevOpened, hevLooked;
    bool fOwnsTable = false;
    bool fBeforeOpen = false, fStderrOpen = false;
    int fdOpened = -1;
    struct stat stOpened {};
};

/* The probe of the one table thread running: a ULONG holds no pointer. */
TableProbe *g_pProbe;

void TableThread(ULONG)
{
    TableProbe *p = g_pProbe;
    if (p->fOwn)
        KitOwnFileTable();
    p->fOwnsTable = HostOwnsFileTable();
    p->fBeforeOpen = fcntl(p->fdBefore, F_GETFD) != -1;
    p->fStderrOpen = fcntl(STDERR_FILENO, F_GETFD) != -1;
    p->fdOpened = open(p->pszFile, O_RDONLY | O_CLOEXEC);
    if (p->fdOpened >= 0)
        fstat(p->fdOpened, &p->stOpened);
    DosPostEventSem(p->hevOpened);
    DosWaitEventSem(p->hevLooked, SEM_INDEFINITE_WAIT);
    if (p->fdOpened >= 0)
        close(p->fdOpened);
}

/* A worker that asks opens in a table of its own: the descriptor it holds
 * names nothing, or another file, on the thread that started it, and none
 * of that thread's is open on it but the standard three.  A thread that
 * does not ask (the job's) shares the process's table. */
TEST(KitOwnFileTable, SeparatesTheTablesOfTheThreadsThatAsk)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's build keeps the shared table";
#endif
    char szBefore[] = "/tmp/karvex-table-before-XXXXXX";
    char szFile[] = "/tmp/karvex-table-file-XXXXXX";
    int fdBefore = mkstemp(szBefore);
    int fdFile = mkstemp(szFile);
    ASSERT_GE(fdBefore, 0);
    ASSERT_GE(fdFile, 0);
    close(fdFile);
    for (bool fOwn : {true, false}) {
        SCOPED_TRACE(fOwn ? "a table of its own" : "the shared table");
        TableProbe probe{fOwn, fdBefore, szFile, 0, 0};
        ASSERT_EQ(DosCreateEventSem(nullptr, &probe.hevOpened, 0, FALSE), NO_ERROR);
        ASSERT_EQ(DosCreateEventSem(nullptr, &probe.hevLooked, 0, FALSE), NO_ERROR);
        TID tid;
        g_pProbe = &probe;
        ASSERT_EQ(DosCreateThread(&tid, TableThread, 0, 0, 65536), NO_ERROR);
        ASSERT_EQ(DosWaitEventSem(probe.hevOpened, SEM_INDEFINITE_WAIT), NO_ERROR);

        ASSERT_GE(probe.fdOpened, 0);
        struct stat stHere;
        bool fSameHere = fstat(probe.fdOpened, &stHere) == 0 && stHere.st_dev == probe.stOpened.st_dev &&
                         stHere.st_ino == probe.stOpened.st_ino;
        EXPECT_EQ(probe.fOwnsTable, fOwn);
        EXPECT_EQ(fSameHere, !fOwn) << "descriptor " << probe.fdOpened;
        EXPECT_EQ(probe.fBeforeOpen, !fOwn);
        EXPECT_TRUE(probe.fStderrOpen);
        EXPECT_FALSE(HostOwnsFileTable());

        DosPostEventSem(probe.hevLooked);
        ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
        DosCloseEventSem(probe.hevOpened);
        DosCloseEventSem(probe.hevLooked);
    }
    EXPECT_NE(fcntl(fdBefore, F_GETFD), -1) << "a worker's table took the process's descriptor";
    close(fdBefore);
    unlink(szBefore);
    unlink(szFile);
}

/* ---- The processor count ---------------------------------------------- */

TEST(NumProcessors, FollowsTheAffinity)
{
    cpu_set_t setAll;
    // Keeps the mask the test started with, both to count its processors and to put it back at the
    // end. Process id 0 means the calling thread.
    ASSERT_EQ(sched_getaffinity(0, sizeof setAll, &setAll), 0);
    ULONG c = 0;
    ASSERT_EQ(DosQuerySysInfo(QSV_NUMPROCESSORS, QSV_NUMPROCESSORS, &c, sizeof c), (APIRET)NO_ERROR);
    EXPECT_EQ(c, (ULONG)CPU_COUNT(&setAll));

    /* One processor of those allowed, as taskset -c would give. */
    cpu_set_t setOne;
    CPU_ZERO(&setOne);
    // Takes the lowest processor in the mask rather than processor 0, which may not be allowed:
    // from {2, 5} it takes 2.
    for (int i = 0; i < CPU_SETSIZE; i++) {
        if (CPU_ISSET(i, &setAll)) {
            CPU_SET(i, &setOne);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof setOne, &setOne), 0);
    // Asked again in the same process, so a count remembered from the first query would fail here.
    ASSERT_EQ(DosQuerySysInfo(QSV_NUMPROCESSORS, QSV_NUMPROCESSORS, &c, sizeof c), (APIRET)NO_ERROR);
    EXPECT_EQ(c, 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof setAll, &setAll), 0);
}

}  // namespace

/*
 * parallel.cpp - HostParallelFor: a few helper threads that share the items
 * of one call with the calling thread.
 *
 * The helpers start on first use and then wait for the next call; they are
 * never joined, as the process's end takes them.  Items are handed out one
 * at a time through an atomic counter, so a slow item does not hold up the
 * others, and the caller works on items itself rather than only waiting.
 * One call runs at a time (a second caller, such as another thread's
 * search, does its items alone).
 */
#include "parallel.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

struct ParallelCall {
    void (*pfnItem)(void *, size_t) = nullptr;
    void *pvContext = nullptr;
    size_t cItems = 0;
    std::atomic<size_t> iNext{0};
    std::atomic<size_t> cDone{0};
    size_t cUsers = 0;                   /* helpers inside it, under g_mtxWake */
};

/* Never destroyed: the helpers still wait on them while the process exits,
 * and destroying a condition variable that has waiters blocks for ever. */
std::mutex &g_mtxCall = *new std::mutex;                         /* held by the one caller */
std::mutex &g_mtxWake = *new std::mutex;
std::condition_variable &g_cvStart = *new std::condition_variable;  /* helpers: a new call */
std::condition_variable &g_cvDone = *new std::condition_variable;   /* the caller: items done */
ParallelCall *g_pCall = nullptr;         /* under g_mtxWake */
unsigned long g_ulGeneration = 0;        /* under g_mtxWake: one per call */
size_t g_cHelpers = 0;
int g_iState = 0;                        /* 0 not decided, 1 helpers run, -1 off */

/* Takes items until none is left. */
void RunItems(ParallelCall *pCall)
{
    for (;;) {
        size_t i = pCall->iNext.fetch_add(1);
        if (i >= pCall->cItems)
            return;
        pCall->pfnItem(pCall->pvContext, i);
        pCall->cDone.fetch_add(1);
    }
}

void *HelperMain(void *)
{
    unsigned long ulSeen = 0;
    for (;;) {
        ParallelCall *pCall;
        {
            std::unique_lock<std::mutex> lock(g_mtxWake);
            g_cvStart.wait(lock, [&] { return g_ulGeneration != ulSeen; });
            ulSeen = g_ulGeneration;
            pCall = g_pCall;
            if (pCall == nullptr)
                continue;
            pCall->cUsers++;
        }
        RunItems(pCall);
        std::lock_guard<std::mutex> lock(g_mtxWake);
        /* The caller's call lives until no helper is inside it. */
        if (--pCall->cUsers == 0 && pCall->cDone.load() == pCall->cItems)
            g_cvDone.notify_all();
    }
    return nullptr;
}

/* Off for KARVEX_THREADS=1 and on a single processor; else starts them. */
void StartHelpers()
{
    const char *psz = getenv("KARVEX_THREADS");
    long cCpus = sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cCpus = CPU_COUNT(&set);
    if ((psz != nullptr && strcmp(psz, "1") == 0) || cCpus < 2) {
        g_iState = -1;
        return;
    }
    size_t cWant = (size_t)cCpus - 1 < HOST_PARALLEL_HELPERS ? (size_t)cCpus - 1
                                                               : HOST_PARALLEL_HELPERS;
    for (size_t i = 0; i < cWant; i++) {
        pthread_t th;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_attr_setstacksize(&attr, 256 * 1024);
        if (pthread_create(&th, &attr, HelperMain, nullptr) == 0)
            g_cHelpers++;
        pthread_attr_destroy(&attr);
    }
    g_iState = g_cHelpers > 0 ? 1 : -1;
}

}  // namespace

/*
 * HostParallelFor - see parallel.h.
 */
void HostParallelFor(size_t cItems, size_t cMinParallel,
                     void (*pfnItem)(void *pvContext, size_t i), void *pvContext)
{
    std::unique_lock<std::mutex> lockCall(g_mtxCall, std::defer_lock);
    if (cItems >= cMinParallel && cItems > 1 && lockCall.try_lock()) {
        if (g_iState == 0)
            StartHelpers();
        if (g_iState > 0) {
            ParallelCall call;
            call.pfnItem = pfnItem;
            call.pvContext = pvContext;
            call.cItems = cItems;
            {
                std::lock_guard<std::mutex> lock(g_mtxWake);
                g_pCall = &call;
                g_ulGeneration++;
                g_cvStart.notify_all();
            }
            RunItems(&call);
            std::unique_lock<std::mutex> lock(g_mtxWake);
            g_cvDone.wait(lock, [&] { return call.cDone.load() == cItems && call.cUsers == 0; });
            /* A helper that wakes late must never find a call that returned. */
            g_pCall = nullptr;
            return;
        }
    }
    for (size_t i = 0; i < cItems; i++)
        pfnItem(pvContext, i);
}

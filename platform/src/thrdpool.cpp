/*
 * thrdpool.cpp - joinable worker threads on POSIX threads, and the
 * processor count from the process's affinity mask.
 */
#include "thrdpool.h"

#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

struct _THRD {
    pthread_t th;
    void (*pfnStart)(void *);
    void *pArg;
};

static void *ThrdTrampoline(void *pv)
{
    PTHRD p = (PTHRD)pv;
    p->pfnStart(p->pArg);
    return NULL;
}

/*
 * ThrdStart - a joinable thread running pfnStart(pArg); its stack is at
 * least cbStack bytes and never below the system's minimum.  NULL when the
 * thread could not be started.
 */
PTHRD ThrdStart(void (*pfnStart)(void *), void *pArg, ULONG cbStack)
{
    PTHRD p = (PTHRD)calloc(1, sizeof(*p));
    pthread_attr_t attr;
    size_t cb = cbStack < (ULONG)PTHREAD_STACK_MIN ? (size_t)PTHREAD_STACK_MIN : (size_t)cbStack;

    if (p == NULL)
        return NULL;
    p->pfnStart = pfnStart;
    p->pArg = pArg;
    if (pthread_attr_init(&attr) != 0) {
        free(p);
        return NULL;
    }
    pthread_attr_setstacksize(&attr, cb);
    int rc = pthread_create(&p->th, &attr, ThrdTrampoline, p);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        free(p);
        return NULL;
    }
    return p;
}

/*
 * ThrdJoin - waits for the thread to return and frees it.
 */
void ThrdJoin(PTHRD pThrd)
{
    if (pThrd == NULL)
        return;
    pthread_join(pThrd->th, NULL);
    free(pThrd);
}

/*
 * ThrdQueryCpuCount - processors in the affinity mask, else the online
 * count, at least 1.
 */
ULONG ThrdQueryCpuCount(void)
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int c = CPU_COUNT(&set);
        if (c > 0)
            return (ULONG)c;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (ULONG)n : 1;
}

/*
 * thrdpool.h - joinable worker threads and the number of processors the
 * process may run on.  The kit's own threads (the snapshot job) start with
 * _beginthread and run detached; worker threads that a job starts and must
 * see finish before it returns start here instead.
 */
#ifndef KARVEX_THRDPOOL_H
#define KARVEX_THRDPOOL_H

#include "os2def.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _THRD *PTHRD;        /* one joinable thread */

/* Starts pfnStart(pArg) on a new thread with a stack of at least cbStack
 * bytes.  Returns the thread, or NULL when it could not be started. */
PTHRD ThrdStart(void (*pfnStart)(void *), void *pArg, ULONG cbStack);

/* Waits until the thread has returned and releases it; NULL is ignored. */
void ThrdJoin(PTHRD pThrd);

/* How many processors this process may run on (its affinity, so a run under
 * taskset counts only the processors it was given); at least 1. */
ULONG ThrdQueryCpuCount(void);

#ifdef __cplusplus
}
#endif

#endif /* KARVEX_THRDPOOL_H */

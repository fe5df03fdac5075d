/*
 * sem.cpp - event and mutex semaphores (DosCreateEventSem to
 * DosCloseMutexSem) on the layer's lock and condition (hostlock.h).
 *
 * A semaphore is a record of its own: a lock and a condition for an
 * event, a lock with its owner and count for a mutex semaphore.  Records
 * are never freed.  A closed one waits for the next semaphore created,
 * under another handle, so that a handle used after its close finds a
 * record holding a different handle (ERROR_INVALID_HANDLE) instead of
 * freed memory.  A handle is the record's index plus one in its low 16
 * bits and the record's generation, counted up at each reuse, in the high
 * 16 bits.
 *
 * An event counts its posts since the last reset and, apart from that, all
 * its posts ever (the generation).  A waiter returns when the count is not
 * 0 or the generation has moved since it began to wait: a thread waiting
 * when the event is posted is released even when another thread resets it
 * before the waiter runs, as OS/2 releases every waiting thread at the
 * post.
 *
 * A mutex semaphore is a plain HostLock taken once by its owner; the
 * owner's further requests and releases only count.  The owner's id is
 * read by other threads only to learn that they are not the owner, so it
 * is an atomic word of its own.
 */
#include "host.h"

#include <time.h>

#include <vector>

#define HOST_SEM_MAX        4096        /* semaphores open at once */
#define HOST_SEM_MAX_COUNT  65535       /* posts, and nested requests */
#define HOST_SEM_INDEX_MASK 0xFFFFu

struct HostSem {
    HostLock lock;                  /* an event's state; a mutex semaphore itself */
    HostCond cond;                  /* an event's waiters */
    ULONG iRecord;                  /* its index in g_apSem */
    ULONG ulHandle;                 /* 0 while closed; read atomically */
    ULONG ulGeneration;             /* of the handle (under g_lockTable) */
    bool fMutex;
    /* Event, under lock. */
    ULONG cPosts;                   /* since the last reset; 0: reset */
    ULONG ulPostGeneration;         /* every post */
    ULONG cWaiters;
    /* Mutex semaphore. */
    ULONG tidOwner;                 /* 0 when free; read atomically */
    ULONG cRequests;                /* the owner's, nested */
};

static HostLock g_lockTable;
static HostSem *g_apSem[HOST_SEM_MAX];                      /* read atomically */
static std::vector<ULONG> &g_aulFree = *new std::vector<ULONG>;    /* closed records */
static ULONG g_cRecords;                                    /* records made */

/* A new record (its lock is adaptive and its condition waits by the
 * monotonic clock, as every one of the layer's is). */
static HostSem *NewRecord(ULONG iRecord)
{
    HostSem *p = new HostSem();
    p->iRecord = iRecord;
    return p;
}

/*
 * OpenRecord - a closed record, or a new one, handed out under a new
 * handle stored in *pulHandle.  ERROR_TOO_MANY_HANDLES when HOST_SEM_MAX are
 * open.
 */
static APIRET OpenRecord(bool fMutex, ULONG *pulHandle, HostSem **ppSem)
{
    ULONG i;
    HostSem *p;
    {
        HostHold hold(g_lockTable);
        if (!g_aulFree.empty()) {
            i = g_aulFree.back();
            g_aulFree.pop_back();
        } else if (g_cRecords < HOST_SEM_MAX) {
            i = g_cRecords++;
            __atomic_store_n(&g_apSem[i], NewRecord(i), __ATOMIC_RELEASE);
        } else {
            return ERROR_TOO_MANY_HANDLES;
        }
        p = g_apSem[i];
        p->ulGeneration = (p->ulGeneration + 1) & HOST_SEM_INDEX_MASK;
        if (p->ulGeneration == 0)
            p->ulGeneration = 1;
    }

    HostHold hold(p->lock);
    p->fMutex = fMutex;
    p->cPosts = 0;
    p->cWaiters = 0;
    p->cRequests = 0;
    __atomic_store_n(&p->tidOwner, 0, __ATOMIC_RELAXED);
    *pulHandle = (p->ulGeneration << 16) | (i + 1);
    __atomic_store_n(&p->ulHandle, *pulHandle, __ATOMIC_RELEASE);
    *ppSem = p;
    return NO_ERROR;
}

/* The open record of a handle of the kind asked, or nullptr. */
static HostSem *FindRecord(ULONG ulHandle, bool fMutex)
{
    ULONG i = ulHandle & HOST_SEM_INDEX_MASK;
    if (i == 0 || i > HOST_SEM_MAX)
        return nullptr;
    HostSem *p = __atomic_load_n(&g_apSem[i - 1], __ATOMIC_ACQUIRE);
    if (p == nullptr || __atomic_load_n(&p->ulHandle, __ATOMIC_ACQUIRE) != ulHandle ||
        p->fMutex != fMutex)
        return nullptr;
    return p;
}

/* Marks a record closed (its lock held by the caller for an event) and
 * keeps it for the next semaphore. */
static void CloseRecord(HostSem *p)
{
    __atomic_store_n(&p->ulHandle, 0, __ATOMIC_RELEASE);
    HostHold hold(g_lockTable);
    g_aulFree.push_back(p->iRecord);
}

/* HostDeadline - see hostlock.h. */
struct timespec HostDeadline(ULONG ulTimeout)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += ulTimeout / 1000;
    ts.tv_nsec += (long)(ulTimeout % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec++;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

/* The checks every create makes: the name and the attributes. */
static APIRET CheckCreate(PCSZ pszName, const void *pHandle, ULONG flAttr)
{
    if (pszName != nullptr)
        return ERROR_INVALID_NAME;
    if (pHandle == nullptr || (flAttr & ~(ULONG)DC_SEM_SHARED) != 0)
        return ERROR_INVALID_PARAMETER;
    return NO_ERROR;
}

/* ---- Event semaphores ------------------------------------------------- */

APIRET DosCreateEventSem(PCSZ pszName, PHEV phev, ULONG flAttr, BOOL32 fState)
{
    APIRET rc = CheckCreate(pszName, phev, flAttr);
    HostSem *p;
    if (rc == NO_ERROR)
        rc = OpenRecord(false, phev, &p);
    if (rc == NO_ERROR && fState) {
        HostHold hold(p->lock);
        p->cPosts = 1;
    }
    return rc;
}

APIRET DosPostEventSem(HEV hev)
{
    HostSem *p = FindRecord(hev, false);
    if (p == nullptr)
        return ERROR_INVALID_HANDLE;
    HostHold hold(p->lock);
    APIRET rc = NO_ERROR;
    if (p->cPosts >= HOST_SEM_MAX_COUNT) {
        rc = ERROR_TOO_MANY_POSTS;
    } else {
        if (p->cPosts != 0)
            rc = ERROR_ALREADY_POSTED;
        p->cPosts++;
        p->ulPostGeneration++;
        if (p->cWaiters != 0)
            p->cond.WakeAll();
    }
    return rc;
}

APIRET DosWaitEventSem(HEV hev, ULONG ulTimeout)
{
    HostSem *p = FindRecord(hev, false);
    if (p == nullptr)
        return ERROR_INVALID_HANDLE;
    struct timespec tsEnd = {};
    if (ulTimeout != SEM_INDEFINITE_WAIT)
        tsEnd = HostDeadline(ulTimeout);
    APIRET rc = NO_ERROR;
    HostHold hold(p->lock);
    ULONG ulGeneration = p->ulPostGeneration;
    p->cWaiters++;
    while (p->cPosts == 0 && p->ulPostGeneration == ulGeneration) {
        if (ulTimeout == SEM_INDEFINITE_WAIT) {
            p->cond.Wait(hold);
        } else if (ulTimeout == SEM_IMMEDIATE_RETURN || !p->cond.WaitBy(hold, &tsEnd)) {
            if (p->cPosts == 0 && p->ulPostGeneration == ulGeneration)
                rc = ERROR_TIMEOUT;
            break;
        }
    }
    p->cWaiters--;
    return rc;
}

APIRET DosResetEventSem(HEV hev, PULONG pulPostCt)
{
    HostSem *p = FindRecord(hev, false);
    if (p == nullptr)
        return ERROR_INVALID_HANDLE;
    ULONG cPosts;
    {
        HostHold hold(p->lock);
        cPosts = p->cPosts;
        p->cPosts = 0;
    }
    if (pulPostCt != nullptr)
        *pulPostCt = cPosts;
    return cPosts == 0 ? ERROR_ALREADY_RESET : NO_ERROR;
}

APIRET DosCloseEventSem(HEV hev)
{
    HostSem *p = FindRecord(hev, false);
    if (p == nullptr)
        return ERROR_INVALID_HANDLE;
    HostHold hold(p->lock);
    APIRET rc = NO_ERROR;
    if (p->ulHandle != hev)
        rc = ERROR_INVALID_HANDLE;      /* closed by another thread meanwhile */
    else if (p->cWaiters != 0)
        rc = ERROR_SEM_BUSY;
    else
        CloseRecord(p);
    return rc;
}

/* HostEventSemWaiters - see host.h. */
ULONG HostEventSemWaiters(HEV hev)
{
    HostSem *p = FindRecord(hev, false);
    if (p == nullptr)
        return 0;
    HostHold hold(p->lock);
    return p->ulHandle == hev ? p->cWaiters : 0;
}

/* ---- Mutex semaphores ------------------------------------------------- */

APIRET DosCreateMutexSem(PCSZ pszName, PHMTX phmtx, ULONG flAttr, BOOL32 fState)
{
    APIRET rc = CheckCreate(pszName, phmtx, flAttr);
    HostSem *p;
    if (rc == NO_ERROR)
        rc = OpenRecord(true, phmtx, &p);
    if (rc == NO_ERROR && fState)
        rc = DosRequestMutexSem(*phmtx, SEM_IMMEDIATE_RETURN);
    return rc;
}

APIRET DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout)
{
    HostSem *p = FindRecord(hmtx, true);
    if (p == nullptr)
        return ERROR_INVALID_HANDLE;
    ULONG tid = HostThreadOrdinal();
    if (__atomic_load_n(&p->tidOwner, __ATOMIC_RELAXED) == tid) {
        if (p->cRequests >= HOST_SEM_MAX_COUNT)
            return ERROR_TOO_MANY_SEM_REQUESTS;
        p->cRequests++;
        return NO_ERROR;
    }
    bool fTaken = true;
    if (ulTimeout == SEM_INDEFINITE_WAIT) {
        p->lock.Take();
    } else if (ulTimeout == SEM_IMMEDIATE_RETURN) {
        fTaken = p->lock.TryTake();
    } else {
        struct timespec tsEnd = HostDeadline(ulTimeout);
        fTaken = p->lock.TakeBy(&tsEnd);
    }
    if (!fTaken)
        return ERROR_TIMEOUT;
    __atomic_store_n(&p->tidOwner, tid, __ATOMIC_RELAXED);
    p->cRequests = 1;
    return NO_ERROR;
}

APIRET DosReleaseMutexSem(HMTX hmtx)
{
    HostSem *p = FindRecord(hmtx, true);
    if (p == nullptr)
        return ERROR_INVALID_HANDLE;
    if (__atomic_load_n(&p->tidOwner, __ATOMIC_RELAXED) != HostThreadOrdinal())
        return ERROR_NOT_OWNER;
    if (--p->cRequests == 0) {
        __atomic_store_n(&p->tidOwner, 0, __ATOMIC_RELAXED);
        p->lock.Give();
    }
    return NO_ERROR;
}

APIRET DosCloseMutexSem(HMTX hmtx)
{
    HostSem *p = FindRecord(hmtx, true);
    if (p == nullptr)
        return ERROR_INVALID_HANDLE;
    /* Free means nobody owns it, and so nobody waits for it either. */
    if (!p->lock.TryTake())
        return ERROR_SEM_BUSY;
    CloseRecord(p);
    p->lock.Give();
    return NO_ERROR;
}

/*
 * hostlock.h - the host layer's one lock idiom, for both its halves (the
 * Control Program and C runtime through host.h, Presentation Manager
 * through pm/pmlock.h).  Internal to platform/.
 */
#ifndef KARVEX_HOSTLOCK_H
#define KARVEX_HOSTLOCK_H

#include <pthread.h>
#include <time.h>

#include "os2def.h"

/* ---- The lock -------------------------------------------------------------- */

/*
 * The layer's one lock idiom: a HostLock, held for a scope by a HostHold,
 * waited on with a HostCond; nothing else in the layer locks (the kit above
 * it uses the OS/2 semaphores, which sem.cpp builds on these).  A word that
 * guards nothing but itself (a flag, a count) may be an atomic instead.
 *
 * The lock is adaptive: a request that meets it taken spins a little before
 * it sleeps, since every lock here is held for a few instructions and a
 * sleep and the wake that ends it cost more (an interrupt between
 * processors on a virtual machine).  A condition waits by the monotonic
 * clock, so that setting the date moves no timeout.  Neither has a
 * destructor: one with static storage outlives any thread still holding
 * it while the process ends.
 */
class HostLock {
public:
    constexpr HostLock() = default;
    HostLock(const HostLock &) = delete;
    HostLock &operator=(const HostLock &) = delete;

    void Take() { pthread_mutex_lock(&m_mtx); }
    bool TryTake() { return pthread_mutex_trylock(&m_mtx) == 0; }
    /* False when *ptsEnd (CLOCK_MONOTONIC) passed before the lock was had. */
    bool TakeBy(const struct timespec *ptsEnd)
    {
        return pthread_mutex_clocklock(&m_mtx, CLOCK_MONOTONIC, ptsEnd) == 0;
    }
    void Give() { pthread_mutex_unlock(&m_mtx); }

private:
    friend class HostCond;
    pthread_mutex_t m_mtx = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
};

/* Holds a HostLock for the scope it lives in; Release and Retake let a
 * holder leave the lock for a stretch of work without leaving the scope. */
class HostHold {
public:
    explicit HostHold(HostLock &lock) : m_lock(lock) { m_lock.Take(); }
    ~HostHold()
    {
        if (m_fHeld)
            m_lock.Give();
    }
    HostHold(const HostHold &) = delete;
    HostHold &operator=(const HostHold &) = delete;

    void Release()
    {
        m_lock.Give();
        m_fHeld = false;
    }
    void Retake()
    {
        m_lock.Take();
        m_fHeld = true;
    }

private:
    friend class HostCond;
    HostLock &m_lock;
    bool m_fHeld = true;
};

/* A condition waited on under a HostHold of one lock. */
class HostCond {
public:
    HostCond()
    {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&m_cond, &attr);
        pthread_condattr_destroy(&attr);
    }
    HostCond(const HostCond &) = delete;
    HostCond &operator=(const HostCond &) = delete;

    void Wait(HostHold &hold) { pthread_cond_wait(&m_cond, &hold.m_lock.m_mtx); }
    /* False when *ptsEnd (CLOCK_MONOTONIC) passed first. */
    bool WaitBy(HostHold &hold, const struct timespec *ptsEnd)
    {
        return pthread_cond_timedwait(&m_cond, &hold.m_lock.m_mtx, ptsEnd) == 0;
    }
    void WakeAll() { pthread_cond_broadcast(&m_cond); }

private:
    pthread_cond_t m_cond;
};

/* The moment ulMilliseconds from now by the monotonic clock, for TakeBy
 * and WaitBy (posix/sem.cpp). */
struct timespec HostDeadline(ULONG ulMilliseconds);

#endif /* KARVEX_HOSTLOCK_H */

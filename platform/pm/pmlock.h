/*
 * pmlock.h - the lock of PM's message queue, the one state that other
 * threads touch (WinPostMsg).  A POSIX mutex held for a scope, so that the
 * layer's files need no C++ threading header.
 */
#ifndef KARVEX_PMLOCK_H
#define KARVEX_PMLOCK_H

#include <pthread.h>

/* Statically initialised: PM's state lives as long as the process. */
struct PmLock {
    pthread_mutex_t mtx = PTHREAD_MUTEX_INITIALIZER;
};

/*
 * PmHold - holds the lock from construction to the end of the scope.
 */
class PmHold {
public:
    explicit PmHold(PmLock &lock) : lock_(lock) { pthread_mutex_lock(&lock_.mtx); }
    ~PmHold() { pthread_mutex_unlock(&lock_.mtx); }
    PmHold(const PmHold &) = delete;
    PmHold &operator=(const PmHold &) = delete;

private:
    PmLock &lock_;
};

#endif

/*
 * crt_thread.cpp - _beginthread: a detached thread with a stack of at least
 * the size asked.
 *
 * On OS/2 a thread's stack holds the program's own frames; the system's
 * work happens behind a call gate on another stack.  Here the host layer
 * and the C library run on the thread's stack too (a directory search, a
 * printf with its conversion buffers), and a sanitizer build widens every
 * frame.  So the stack is the size asked plus an allowance for the layer,
 * times the build's KARVEX_STACK_SCALE, rounded up to whole pages and to
 * the host's minimum.  A program that asks for 32 KiB for a deep walk gets
 * at least its 32 KiB for its own frames.
 */
#include "crt.h"
#include "host.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#define HOST_STACK_ALLOWANCE (256 * 1024)

/* How much larger the build makes every frame; a sanitizer build says so. */
#ifndef KARVEX_STACK_SCALE
#define KARVEX_STACK_SCALE 1
#endif

struct ThreadStart {
    void (*pfnStart)(void *);
    void *pArg;
    ULONG ulOrdinal;
};

/* The new thread: takes its ordinal, runs the program's function, ends. */
static void *ThreadMain(void *pv)
{
    ThreadStart start = *(ThreadStart *)pv;
    delete (ThreadStart *)pv;
    HostSetThreadOrdinal(start.ulOrdinal);
    start.pfnStart(start.pArg);
    return nullptr;
}

/* The stack size to ask the host for: see the comment at the top. */
static size_t HostStackSize(unsigned cbStack)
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

/*
 * _beginthread - see crt.h.  pStack is ignored.  The thread is detached: it
 * ends when its function returns and nobody waits for it.  Returns the new
 * thread's ordinal (2 and up; the main thread is 1), or -1.
 */
int _beginthread(void (*pfnStart)(void *), void *pStack, unsigned cbStack, void *pArg)
{
    (void)pStack;
    if (pfnStart == nullptr)
        return -1;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return -1;
    int iRet = -1;
    ThreadStart *pStart = new ThreadStart{pfnStart, pArg, HostNextThreadOrdinal()};
    if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
        pthread_attr_setstacksize(&attr, HostStackSize(cbStack)) == 0) {
        pthread_t tid;
        ULONG ulOrdinal = pStart->ulOrdinal;
        if (pthread_create(&tid, &attr, ThreadMain, pStart) == 0) {
            pStart = nullptr;
            iRet = (int)ulOrdinal;
        }
    }
    delete pStart;
    pthread_attr_destroy(&attr);
    return iRet;
}

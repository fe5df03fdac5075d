/*
 * crt_thread.cpp - _beginthread: the C runtime's thread start, a thread of
 * the Control Program (thread.cpp) running a function of a pointer.
 */
#include "crt.h"
#include "host.h"

/*
 * _beginthread - see crt.h.  pStack is ignored.  The thread ends when its
 * function returns; DosWaitThread may wait for it, nothing has to.  Returns
 * the new thread's id (2 and up; the main thread is 1), or -1.
 */
int _beginthread(void (*pfnStart)(void *), void *pStack, unsigned cbStack, void *pArg)
{
    (void)pStack;
    TID tid;
    if (HostStartThread(pfnStart, pArg, cbStack, &tid) != NO_ERROR)
        return -1;
    return (int)tid;
}

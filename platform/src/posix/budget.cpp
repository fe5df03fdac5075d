/*
 * budget.cpp - the process's one budget of threads: KitThreadBudget,
 * KitThreadsTake, KitThreadsGive.
 *
 * The kit's work runs on three kinds of worker: the file sums' readers
 * (common/filesums.cpp), the walk's folder listers (findahead.cpp), and the
 * shares of a large folder's listing, which the listers and the waiting
 * walk take among themselves (no thread is started for them).  Readers and
 * listers are taken from this one count before they start and given back
 * after they end, so the workers alive are never more than the budget,
 * whoever starts them and in whichever order.  The threads the programs
 * start for themselves (the window, the job) are not workers.
 *
 * The budget is read once: KARVEX_THREADS and the affinity cannot give one
 * job one answer and the next another, nor the listers one and the readers
 * another.
 */
#include <stdlib.h>

#include "doscalls.h"
#include "host.h"
#include "kitext.h"
#include "kittune.h"

static HostLock g_lockBudget;
static ULONG g_cBudget = 0;         /* under g_lockBudget; 0 until read */
static ULONG g_cTaken = 0;          /* under g_lockBudget */

/*
 * HostThreadsSetting - see host.h.  Digits alone: a sign, a blank or a
 * fraction is a mistake that must not pass for some other number.
 */
bool HostThreadsSetting(const char *psz, ULONG *pul)
{
    ULONG ul = 0;

    if (psz == nullptr || *psz == '\0')
        return false;
    for (; *psz != '\0'; psz++) {
        if (*psz < '0' || *psz > '9')
            return false;
        ul = ul * 10 + (ULONG)(*psz - '0');
        if (ul > KIT_MAX_THREADS)
            ul = KIT_MAX_THREADS + 1;
    }
    if (ul == 0)
        return false;
    *pul = ul > KIT_MAX_THREADS ? KIT_MAX_THREADS : ul;
    return true;
}

/*
 * ReadBudget - KARVEX_THREADS when it is a whole number from 1 up, else
 * the processors the process may run on; from 1 to KIT_MAX_THREADS.
 */
static ULONG ReadBudget(void)
{
    ULONG ul = 0;

    if (!HostThreadsSetting(getenv(HOST_THREADS_ENV), &ul))
        ul = 0;
    if (ul == 0 && DosQuerySysInfo(QSV_NUMPROCESSORS, QSV_NUMPROCESSORS, &ul, sizeof ul) != NO_ERROR)
        ul = 1;
    if (ul == 0)
        ul = 1;
    return ul > KIT_MAX_THREADS ? KIT_MAX_THREADS : ul;
}

/* The budget, read on the first call.  Under g_lockBudget. */
static ULONG Budget(void)
{
    if (g_cBudget == 0)
        g_cBudget = ReadBudget();
    return g_cBudget;
}

/* KitThreadBudget - see kitext.h. */
ULONG KitThreadBudget(void)
{
    HostHold hold(g_lockBudget);
    return Budget();
}

/* KitThreadsTake - see kitext.h.  A budget of 1 is the thread that asks. */
ULONG KitThreadsTake(ULONG cWant)
{
    HostHold hold(g_lockBudget);
    ULONG cWorkers = Budget() <= 1 ? 0 : Budget();
    ULONG cFree = g_cTaken >= cWorkers ? 0 : cWorkers - g_cTaken;
    ULONG c = cWant < cFree ? cWant : cFree;
    g_cTaken += c;
    return c;
}

/* KitThreadsGive - see kitext.h. */
void KitThreadsGive(ULONG cThreads)
{
    HostHold hold(g_lockBudget);
    g_cTaken = cThreads > g_cTaken ? 0 : g_cTaken - cThreads;
}

/* HostThreadBudgetReset - see host.h. */
void HostThreadBudgetReset(void)
{
    HostHold hold(g_lockBudget);
    g_cBudget = 0;
}

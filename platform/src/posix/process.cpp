/*
 * process.cpp - DosGetInfoBlocks and thread ordinals.
 *
 * The process information block is one process-wide record, built at the
 * first call and kept: the kit reads pib_ultype and writes its own process
 * type into it, and later calls must see what it wrote.  Each thread has its
 * own thread information block.
 */
#include "host.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>

extern char **environ;

#define MAIN_THREAD_ORDINAL 1

static std::atomic<ULONG> g_ulNextOrdinal{MAIN_THREAD_ORDINAL + 1};
static thread_local ULONG t_ulOrdinal = 0;

/* HostNextThreadOrdinal - a fresh ordinal for a thread about to start. */
ULONG HostNextThreadOrdinal(void)
{
    return g_ulNextOrdinal.fetch_add(1);
}

/* HostSetThreadOrdinal - the ordinal _beginthread gave the calling thread. */
void HostSetThreadOrdinal(ULONG ulOrdinal)
{
    t_ulOrdinal = ulOrdinal;
}

/* HostThreadOrdinal - the main thread (whose id is the process id) is 1;
 * a thread that the layer did not start gets a fresh ordinal when it asks. */
ULONG HostThreadOrdinal(void)
{
    if (t_ulOrdinal == 0)
        t_ulOrdinal = (pid_t)syscall(SYS_gettid) == getpid() ? MAIN_THREAD_ORDINAL
                                                               : HostNextThreadOrdinal();
    return t_ulOrdinal;
}

static PIB g_pib;
static std::string g_sCommand;      /* program NUL arguments NUL NUL */
static std::string g_sEnvironment;  /* NAME=value NUL ... NUL */
static pthread_once_t g_onceInfo = PTHREAD_ONCE_INIT;

/* The command line in OS/2's layout: the program name, a NUL, the arguments
 * separated by spaces, and two NULs. */
static void BuildCommand(void)
{
    FILE *pf = fopen("/proc/self/cmdline", "rb");
    std::string sRaw;
    if (pf != nullptr) {
        char buf[4096];
        size_t cb;
        while ((cb = fread(buf, 1, sizeof buf, pf)) > 0)
            sRaw.append(buf, cb);
        fclose(pf);
    }
    size_t iEnd = sRaw.find('\0');
    std::string sProgram = sRaw.substr(0, iEnd);
    std::string sArgs;
    if (iEnd != std::string::npos) {
        for (size_t i = iEnd + 1; i < sRaw.size(); i++)
            sArgs += sRaw[i] == '\0' ? ' ' : sRaw[i];
        while (!sArgs.empty() && sArgs.back() == ' ')
            sArgs.pop_back();
    }
    g_sCommand = sProgram;
    g_sCommand += '\0';
    g_sCommand += sArgs;
    g_sCommand += '\0';
    g_sCommand += '\0';
}

/* The process block and the copies it points to, once per process. */
static void BuildInfo(void)
{
    BuildCommand();
    for (char **pp = environ; pp != nullptr && *pp != nullptr; pp++) {
        g_sEnvironment += *pp;
        g_sEnvironment += '\0';
    }
    g_sEnvironment += '\0';

    memset(&g_pib, 0, sizeof g_pib);
    g_pib.pib_ulpid = (ULONG)getpid();
    g_pib.pib_ulppid = (ULONG)getppid();
    g_pib.pib_hmte = 1;
    g_pib.pib_pchcmd = g_sCommand.data();
    g_pib.pib_pchenv = g_sEnvironment.data();
    g_pib.pib_flstatus = 0;
    g_pib.pib_ultype = PT_WINDOWABLEVIO;
}

/* The calling thread's block: its stack bounds from the host, its ordinal. */
static PTIB ThreadBlock(void)
{
    static thread_local TIB t_tib;
    static thread_local bool t_fBuilt = false;
    if (!t_fBuilt) {
        memset(&t_tib, 0, sizeof t_tib);
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void *pvStack = nullptr;
            size_t cbStack = 0;
            if (pthread_attr_getstack(&attr, &pvStack, &cbStack) == 0) {
                t_tib.tib_pstack = pvStack;
                t_tib.tib_pstacklimit = (char *)pvStack + cbStack;
            }
            pthread_attr_destroy(&attr);
        }
        t_tib.tib_ordinal = HostThreadOrdinal();
        t_fBuilt = true;
    }
    return &t_tib;
}

/*
 * DosGetInfoBlocks - addresses of the calling thread's information block and
 * of the process's; either pointer may be null.  The process block starts
 * with pib_ultype PT_WINDOWABLEVIO (a text-mode program in a window) and
 * keeps whatever the program writes into it; the command and environment it
 * points to are copies taken at the first call.
 */
APIRET DosGetInfoBlocks(PTIB *pptib, PPIB *pppib)
{
    pthread_once(&g_onceInfo, BuildInfo);
    if (pptib != nullptr)
        *pptib = ThreadBlock();
    if (pppib != nullptr)
        *pppib = &g_pib;
    return NO_ERROR;
}

/*
 * links.cpp - whether a host path stays inside its drive once its symbolic
 * links are followed.
 *
 * No path may leave its drive: a link inside drive C: to a file elsewhere
 * would put that file's content in a capsule under C:'s name, and a link to
 * a file that never ends (/proc/self/pagemap) would hold a job for ever.
 * Most paths hold no link at all, and the kernel can say so in the open
 * itself (openat2 with RESOLVE_NO_SYMLINKS), so the common case costs no
 * more than before; only a path that does meet a link pays for resolving
 * it in full.
 */
#include "host.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

/* Cleared once the kernel turns openat2 down (too old, or filtered): from
 * then on every path takes the careful way. */
static std::atomic<bool> g_fOpenat2(true);

/*
 * HostOpenNoLinks - open(2) of pszHost with flOpen, refused with ELOOP when
 * any component of the path is a symbolic link.  Where the kernel cannot
 * tell, every call fails with ELOOP, so that the caller resolves the path
 * the careful way.  Returns the descriptor, or -1 with errno set.
 */
int HostOpenNoLinks(const char *pszHost, int flOpen)
{
    if (g_fOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how;
        memset(&how, 0, sizeof how);
        how.flags = (unsigned long long)flOpen;
        how.resolve = RESOLVE_NO_SYMLINKS;
        long lFd = syscall(SYS_openat2, AT_FDCWD, pszHost, &how, sizeof how);
        if (lFd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG))
            return (int)lFd;
        g_fOpenat2.store(false, std::memory_order_relaxed);
    }
    errno = ELOOP;
    return -1;
}

/* realpath as a string; false when some part of the path is not there. */
static bool RealPath(const char *pszHost, std::string *psReal)
{
    char *pszReal = realpath(pszHost, nullptr);
    if (pszReal == nullptr)
        return false;
    psReal->assign(pszReal);
    free(pszReal);
    return true;
}

/*
 * HostRealUnder - true when pszHost, with every link followed, is sFloor's
 * own folder or lies below it (sFloor followed through its links too).
 * False when either cannot be resolved.  Two realpath calls, so only for
 * paths known to meet a link.
 */
bool HostRealUnder(const std::string &sFloor, const char *pszHost)
{
    std::string sRoot, sReal;
    if (!RealPath(sFloor.empty() ? "." : sFloor.c_str(), &sRoot))
        return false;
    if (sRoot == "/")
        return true;
    if (!RealPath(pszHost, &sReal))
        return false;
    return sReal.compare(0, sRoot.size(), sRoot) == 0 &&
           (sReal.size() == sRoot.size() || sReal[sRoot.size()] == '/');
}

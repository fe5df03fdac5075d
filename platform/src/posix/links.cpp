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
#include <limits.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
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

/*
 * FdRealPath - the path the kernel gives the open descriptor fd: one
 * readlink of /proc/self/fd.  False when /proc cannot say, or the name it
 * gives could be a removed file's (" (deleted)").
 */
static bool FdRealPath(int fd, std::string *psReal)
{
    char szProc[32];
    char szReal[PATH_MAX];
    snprintf(szProc, sizeof szProc, "/proc/self/fd/%d", fd);
    ssize_t cb = readlink(szProc, szReal, sizeof szReal);
    static const char szDeleted[] = " (deleted)";
    const size_t cchDeleted = sizeof szDeleted - 1;
    if (cb <= 0 || (size_t)cb >= sizeof szReal || szReal[0] != '/' ||
        ((size_t)cb >= cchDeleted && memcmp(szReal + cb - cchDeleted, szDeleted, cchDeleted) == 0))
        return false;
    psReal->assign(szReal, (size_t)cb);
    return true;
}

/*
 * ProcRealPath - the real path of pszHost through a descriptor of its own:
 * an open, FdRealPath and a close, where realpath reads every link of the
 * path one component at a time (a link in /usr/bin to a tool under
 * /usr/lib, itself a link, costs nine).  False when the path is not there
 * (*pfMissing) or /proc cannot say: realpath then decides.
 */
static bool ProcRealPath(const char *pszHost, std::string *psReal, bool *pfMissing)
{
    *pfMissing = false;
    int fd = open(pszHost, O_PATH | O_CLOEXEC);
    if (fd < 0) {
        *pfMissing = true;
        return false;
    }
    bool fOk = FdRealPath(fd, psReal);
    close(fd);
    return fOk;
}

/* The path with every link followed, as a string; false when some part
 * of it is not there. */
static bool RealPath(const char *pszHost, std::string *psReal)
{
    bool fMissing;
    if (ProcRealPath(pszHost, psReal, &fMissing))
        return true;
    if (fMissing)
        return false;
    char *pszReal = realpath(pszHost, nullptr);
    if (pszReal == nullptr)
        return false;
    psReal->assign(pszReal);
    free(pszReal);
    return true;
}

/*
 * The floor's real path, kept for the folder it named: a walk checks every
 * link it meets against the same floor, and a stat tells whether sFloor
 * still names that folder (a root link turned elsewhere names another), where
 * resolving the floor again costs three calls.  Links are few, so one lock.
 */
static HostLock g_lockFloor;
static std::string g_sFloorName, g_sFloorReal;     /* g_sFloorReal "" until kept */
static struct stat g_stFloor;

static bool FloorRealPath(const std::string &sFloor, std::string *psReal)
{
    const char *pszFloor = sFloor.empty() ? "." : sFloor.c_str();
    struct stat st;
    if (stat(pszFloor, &st) != 0)
        return false;
    {
        HostHold hold(g_lockFloor);
        if (!g_sFloorReal.empty() && g_sFloorName == pszFloor && HostSameFile(g_stFloor, st)) {
            *psReal = g_sFloorReal;
            return true;
        }
    }
    if (!RealPath(pszFloor, psReal))
        return false;
    /* Kept only when the folder resolved is the one stat saw. */
    struct stat stReal;
    if (stat(psReal->c_str(), &stReal) == 0 && HostSameFile(stReal, st)) {
        HostHold hold(g_lockFloor);
        g_sFloorName = pszFloor;
        g_sFloorReal = *psReal;
        g_stFloor = st;
    }
    return true;
}

/* True when the real path sReal is sRoot's own folder or lies below it;
 * sRoot is a real path other than "/", which holds everything. */
static bool RealIsUnder(const std::string &sRoot, const std::string &sReal)
{
    return sReal.compare(0, sRoot.size(), sRoot) == 0 &&
           (sReal.size() == sRoot.size() || sReal[sRoot.size()] == '/');
}

/*
 * HostRealUnder - true when pszHost, with every link followed, is sFloor's
 * own folder or lies below it (sFloor followed through its links too).
 * False when either cannot be resolved.  Only for paths known to meet a
 * link.
 */
bool HostRealUnder(const std::string &sFloor, const char *pszHost)
{
    std::string sRoot, sReal;
    if (!FloorRealPath(sFloor, &sRoot))
        return false;
    return sRoot == "/" || (RealPath(pszHost, &sReal) && RealIsUnder(sRoot, sReal));
}

/*
 * HostFdUnder - HostRealUnder for a file already open as fd: the check is
 * of what was opened, so no link turned between a check and the open can
 * lead elsewhere.  False also when /proc cannot name the descriptor.
 */
bool HostFdUnder(const std::string &sFloor, int fd)
{
    std::string sRoot, sReal;
    if (!FloorRealPath(sFloor, &sRoot))
        return false;
    return sRoot == "/" || (FdRealPath(fd, &sReal) && RealIsUnder(sRoot, sReal));
}

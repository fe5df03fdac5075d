/*
 * bounds.cpp - where a host path or an open descriptor lies: whether it is
 * the drive root's folder or below it, once every link on its way is
 * followed.
 *
 * No path may leave its drive: a link inside drive C: to a file elsewhere
 * would put that file's content in a capsule under C:'s name, and a link to
 * a file that never ends (/proc/self/pagemap) would hold a job for ever.
 * A path is judged by its real path, and a real path is best asked of a
 * descriptor (its name in /proc/thread-self/fd, one readlink), since a
 * name judged and then opened is two looks a link turned in between makes
 * disagree.  The root it is judged against is the thread's (root.cpp),
 * checked by its rule.  Where /proc cannot say, realpath names the path
 * and the folders' parents, climbed by "..", say where a folder lies.
 */
#include "host.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/*
 * FdRealPath - the path the kernel gives the open descriptor fd: one
 * readlink of /proc/thread-self/fd: a worker opens in a table of its own,
 * and /proc/self names the first thread's.  False when /proc cannot say,
 * or the name it gives could be a removed file's (" (deleted)").
 */
static bool FdRealPath(int fd, std::string *psReal)
{
    if (HostWithout() & HOST_WITHOUT_PROC)
        return false;
    char szProc[48];
    char szReal[PATH_MAX];
    snprintf(szProc, sizeof szProc, "/proc/thread-self/fd/%d", fd);
    ssize_t cb = readlink(szProc, szReal, sizeof szReal);
    static const char szDeleted[] = " (deleted)";
    const size_t cchDeleted = sizeof szDeleted - 1;
    if (cb <= 0 || (size_t)cb >= sizeof szReal || szReal[0] != '/')
        return false;
    szReal[cb] = '\0';
    if ((size_t)cb >= cchDeleted && memcmp(szReal + cb - cchDeleted, szDeleted, cchDeleted) == 0) {
        /* Only a file that really bears the name, and is the descriptor's. */
        struct stat stName, stFd;
        if (lstat(szReal, &stName) != 0 || fstat(fd, &stFd) != 0 || !HostSameFile(stName, stFd))
            return false;
    }
    psReal->assign(szReal, (size_t)cb);
    return true;
}

/* The path with every link followed by realpath, which reads every link
 * of the path one component at a time: the way of a host without /proc. */
static bool RealPathByName(const char *pszHost, std::string *psReal)
{
    char *pszReal = realpath(pszHost, nullptr);
    if (pszReal == nullptr)
        return false;
    psReal->assign(pszReal);
    free(pszReal);
    return true;
}

/*
 * PlaceRealPath - the real path of the place open as fd (O_PATH), whose
 * host path is pszHost: its name in /proc/thread-self/fd, one readlink, where
 * realpath would read every link of the path one component at a time (a
 * link in /usr/bin to a tool under /usr/lib, itself a link, costs nine);
 * where /proc cannot say, realpath of pszHost decides.
 */
static bool PlaceRealPath(int fd, const char *pszHost, std::string *psReal)
{
    return FdRealPath(fd, psReal) || RealPathByName(pszHost, psReal);
}

/* HostRealPath - see host.h.  Through a descriptor of its own
 * (PlaceRealPath) where /proc can name it. */
bool HostRealPath(const char *pszHost, std::string *psReal)
{
    if (HostWithout() & HOST_WITHOUT_PROC)
        return RealPathByName(pszHost, psReal);
    int fd = open(pszHost, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool fOk = PlaceRealPath(fd, pszHost, psReal);
    close(fd);
    return fOk;
}

/* True when the real path sReal is sRoot's own folder or lies below it;
 * "/" holds everything. */
static bool RealIsUnder(const std::string &sRoot, const std::string &sReal)
{
    return sRoot == "/" ||
           (sReal.compare(0, sRoot.size(), sRoot) == 0 &&
            (sReal.size() == sRoot.size() || sReal[sRoot.size()] == '/'));
}

/*
 * HostRealUnder - see host.h.  False when either cannot be resolved.
 * Only for paths known to meet a link.
 */
bool HostRealUnder(const std::string &sFloor, const char *pszHost)
{
    HostRoot *pRoot = HostThreadRoot(sFloor);
    if (pRoot == nullptr || !HostRootReal(pRoot))
        return false;
    std::string sReal;
    return pRoot->sReal == "/" || (HostRealPath(pszHost, &sReal) && RealIsUnder(pRoot->sReal, sReal));
}

/* HostBelowRoot - see host.h. */
const char *HostBelowRoot(const std::string &sRoot, const char *pszHost)
{
    size_t cchRoot = sRoot.size();
    if (strncmp(pszHost, sRoot.c_str(), cchRoot) != 0 ||
        (pszHost[cchRoot] != '/' && pszHost[cchRoot] != '\0' && sRoot != "/"))
        return nullptr;
    const char *pszBelow = pszHost + cchRoot;
    while (*pszBelow == '/')
        pszBelow++;
    return *pszBelow ? pszBelow : ".";
}

/* HostFdUnder - see host.h. */
bool HostFdUnder(HostRoot *pRoot, int fd, std::string *psReal)
{
    return FdRealPath(fd, psReal) && HostRootReal(pRoot) && RealIsUnder(pRoot->sReal, *psReal);
}

/* Most folders a climb by ".." may pass before it gives up: deeper than
 * any path the kit can name. */
#define HOST_CLIMB_MAX 4096

/*
 * FolderUnder - true when the folder open as fdDir is the folder of
 * stFloor, or lies below it: its parents climbed by ".." meet that folder
 * before the host's root.  The answer of a file system alone, for a host
 * without /proc.  fdDir stays open.
 */
static bool FolderUnder(const struct stat &stFloor, int fdDir)
{
    struct stat stCur;
    if (fstat(fdDir, &stCur) != 0)
        return false;
    int fdCur = -1;                     /* ours to close; fdDir is the caller's */
    bool fUnder = false;
    for (int i = 0; i < HOST_CLIMB_MAX; i++) {
        if (HostSameFile(stCur, stFloor)) {
            fUnder = true;
            break;
        }
        int fdUp = openat(fdCur >= 0 ? fdCur : fdDir, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat stUp;
        bool fOk = fdUp >= 0 && fstat(fdUp, &stUp) == 0;
        if (fdCur >= 0)
            close(fdCur);
        fdCur = fdUp;
        if (!fOk || HostSameFile(stUp, stCur))
            break;                      /* the host's root: not met */
        stCur = stUp;
    }
    if (fdCur >= 0)
        close(fdCur);
    return fUnder;
}

/* HostFileFolderUnder - see host.h. */
bool HostFileFolderUnder(const struct stat &stFloor, const struct stat &st, const char *pszHost,
                         int *pfdDir, std::string *psName)
{
    *pfdDir = -1;
    std::string sReal;
    if (!RealPathByName(pszHost, &sReal))
        return false;
    size_t iSlash = sReal.rfind('/');
    if (iSlash == std::string::npos || iSlash + 1 >= sReal.size())
        return false;
    *psName = sReal.substr(iSlash + 1);
    std::string sDir = iSlash == 0 ? std::string("/") : sReal.substr(0, iSlash);
    int fdDir = open(sDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0)
        return false;
    struct stat stEntry;
    if (fstatat(fdDir, psName->c_str(), &stEntry, AT_SYMLINK_NOFOLLOW) == 0 &&
        HostSameFile(stEntry, st) && FolderUnder(stFloor, fdDir)) {
        *pfdDir = fdDir;
        return true;
    }
    close(fdDir);
    return false;
}

/*
 * HostLinkFileAt - see host.h.  In a run with the root's descriptor, the
 * link is opened as a place beneath it by its path below the root: the
 * kernel follows it only while it stays beneath, so a link that opens so
 * ends on the drive, and its stat is all that is asked.  A link the
 * kernel will not follow so (an absolute target, a climb out even to come
 * back, no openat2) is looked at the careful way: opened as a place from
 * its own folder, which follows it to its end (a loop fails with ELOOP, as
 * a dangling link with ENOENT), and that one descriptor gives both the
 * end's stat and its real path, so the two describe the same file: a stat
 * through the name and a walk of the full path again would be two looks
 * that a link turned in between could make disagree.  A folder, a device
 * or a pipe at the end is refused on the stat, before any real path is
 * asked for.
 */
bool HostLinkFileAt(int fdDir, const char *pszName, const char *pszHost, const HostPath &dir,
                    struct stat *pst)
{
    const HostRoot &run = dir.rootRun;
    const char *pszBelow = run.fd >= 0 ? HostBelowRoot(dir.sFloor, pszHost) : nullptr;
    bool fOnDrive = dir.chDrive != 0;
    bool fOnMount = false;
    if (pszBelow != nullptr) {
        int fdBeneath = HostOpenBeneath(run.fd, pszBelow, O_PATH | O_CLOEXEC);
        if (fdBeneath >= 0) {
            bool fFile = HostStatOnRootMount(fdBeneath, dir.sFloor, fOnDrive, pst, &fOnMount) &&
                         S_ISREG(pst->st_mode) && fOnMount;
            close(fdBeneath);
            return fFile;
        }
        if (errno != ELOOP)
            return false;
    }
    int fd = openat(fdDir, pszName, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool fFile = HostStatOnRootMount(fd, dir.sFloor, fOnDrive, pst, &fOnMount) &&
                 S_ISREG(pst->st_mode) && fOnMount;
    bool fUnder = fFile && !fOnDrive;   /* off every drive: none to leave */
    if (fFile && !fUnder) {
        /* The run's root as the run took it, else the thread's taken now. */
        const HostRoot *pRoot = &run;
        if (!run.fTaken) {
            HostRoot *pNow = HostThreadRoot(dir.sFloor);
            pRoot = pNow != nullptr && HostRootReal(pNow) ? pNow : nullptr;
        }
        std::string sReal;
        fUnder = pRoot != nullptr &&
                 (pRoot->sReal == "/" ||
                  (PlaceRealPath(fd, pszHost, &sReal) && RealIsUnder(pRoot->sReal, sReal)));
    }
    close(fd);
    return fUnder;
}

/*
 * HostFolderFdUnder - see host.h.  The folder's own path in /proc/thread-self/fd
 * where /proc can say, else its parents climbed (FolderUnder).
 */
bool HostFolderFdUnder(const std::string &sFloor, int fdDir)
{
    HostRoot *pRoot = HostThreadRoot(sFloor);
    struct stat stDir;
    if (pRoot == nullptr || fstat(fdDir, &stDir) != 0 || !S_ISDIR(stDir.st_mode))
        return false;
    if (HostWithout() & HOST_WITHOUT_PROC)
        return FolderUnder(pRoot->st, fdDir);
    std::string sReal;
    return HostFdUnder(pRoot, fdDir, &sReal);
}

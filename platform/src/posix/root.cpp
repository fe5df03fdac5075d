/*
 * root.cpp - the drive root as one object (HostRoot, host.h): its stat and
 * mount from one statx, a descriptor of its folder and its real path,
 * taken and checked by one rule, stated at HostRoot.
 *
 * Every check that a file lies on its drive compares it with the root, so
 * the root is looked at far more often than it changes: a walk meets the
 * same root at every link and every folder.  What is kept of it spares
 * the calls that finding it again would cost (an open, three calls for a
 * real path), and the one statx of each take is what decides whether the
 * kept parts still describe the folder the setting names now.  A root is
 * kept per thread, never per process: its descriptor belongs to the file
 * table of the thread that opened it (a worker has a table of its own), and
 * nothing here is shared, so nothing here takes a lock.
 */
#include "host.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/* The path a root is stat'ed and opened by: "" is the working directory. */
static const char *FloorPath(const std::string &sFloor)
{
    return sFloor.empty() ? "." : sFloor.c_str();
}

/* Closes what pRoot holds and makes it hold nothing. */
static void RootDrop(HostRoot *pRoot)
{
    if (pRoot->fd >= 0)
        close(pRoot->fd);
    pRoot->fd = -1;
    pRoot->fTaken = false;
    pRoot->sReal.clear();
    pRoot->fRealChecked = false;
}

/*
 * RootTake - the take of the rule: one statx of sFloor.  The same folder
 * as held keeps the descriptor and the real path, the latter to be checked
 * again in this take (unless it is the setting's own path, which this stat
 * just checked); another folder, another setting or none drops them.
 * False when the root cannot be stat'ed (pRoot then holds nothing).
 */
static bool RootTake(HostRoot *pRoot, const std::string &sFloor)
{
    struct stat st;
    uint64_t ullMount;
    if (HostStatMount(AT_FDCWD, FloorPath(sFloor), 0, &st, &ullMount) != 0) {
        RootDrop(pRoot);
        return false;
    }
    if (!pRoot->fTaken || pRoot->sFloor != sFloor || !HostSameFile(pRoot->st, st)) {
        RootDrop(pRoot);
        pRoot->sFloor = sFloor;
    }
    pRoot->fTaken = true;
    pRoot->st = st;
    pRoot->ullMount = ullMount;
    pRoot->fRealChecked = !pRoot->sReal.empty() && pRoot->sReal == sFloor;
    return true;
}

/* The thread's root, closed with its thread (its descriptor is of the
 * thread's table, and names nothing once the thread is gone). */
struct ThreadRoot {
    HostRoot root;
    ~ThreadRoot() { RootDrop(&root); }
};
static thread_local ThreadRoot t_root;

/* HostThreadRoot - see host.h. */
HostRoot *HostThreadRoot(const std::string &sFloor)
{
    return RootTake(&t_root.root, sFloor) ? &t_root.root : nullptr;
}

/* HostRootFd - see host.h. */
int HostRootFd(HostRoot *pRoot)
{
    if (!pRoot->fTaken || !S_ISDIR(pRoot->st.st_mode))
        return -1;
    if (pRoot->fd >= 0)
        return pRoot->fd;
    int fd = open(FloorPath(pRoot->sFloor), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat stOpen;
    if (fd >= 0 && (fstat(fd, &stOpen) != 0 || !HostSameFile(stOpen, pRoot->st))) {
        close(fd);                      /* turned between the take and the open */
        fd = -1;
    }
    pRoot->fd = fd;
    return fd;
}

/* HostRootReal - see host.h.  The kept path costs one stat; resolving it
 * again costs three calls, and what is resolved is kept only when it is
 * the folder taken (a root turned in between is not this take's). */
bool HostRootReal(HostRoot *pRoot)
{
    if (!pRoot->fTaken)
        return false;
    if (pRoot->fRealChecked)
        return true;
    struct stat stReal;
    if (!pRoot->sReal.empty() && stat(pRoot->sReal.c_str(), &stReal) == 0 &&
        HostSameFile(stReal, pRoot->st)) {
        pRoot->fRealChecked = true;
        return true;
    }
    std::string sReal;
    if (!HostRealPath(FloorPath(pRoot->sFloor), &sReal) || stat(sReal.c_str(), &stReal) != 0 ||
        !HostSameFile(stReal, pRoot->st)) {
        pRoot->sReal.clear();
        return false;
    }
    pRoot->sReal.swap(sReal);
    pRoot->fRealChecked = true;
    return true;
}

/* HostOnRootMount - see host.h. */
bool HostOnRootMount(const std::string &sFloor, uint64_t ullMount)
{
    const HostRoot &root = t_root.root;
    if (root.fTaken && root.sFloor == sFloor && root.ullMount == ullMount)
        return true;
    const HostRoot *pNow = HostThreadRoot(sFloor);
    return pNow != nullptr && pNow->ullMount == ullMount;
}

/* HostStatOnRootMount - see host.h. */
bool HostStatOnRootMount(int fd, const std::string &sFloor, bool fOnDrive, struct stat *pst,
                         bool *pfOnMount)
{
    uint64_t ullMount;
    if (HostStatMount(fd, "", AT_EMPTY_PATH, pst, &ullMount) != 0)
        return false;
    *pfOnMount = !fOnDrive || HostOnRootMount(sFloor, ullMount);
    return true;
}

/* HostFloorRunStart - see host.h.  The run is one use of the root: one
 * take, its real path checked once, and a duplicate of the thread's
 * descriptor, since the thread's own is dropped when the thread looks at
 * another drive. */
void HostFloorRunStart(HostPath *pDir)
{
    RootDrop(&pDir->rootRun);
    if (pDir->chDrive == 0)
        return;
    HostRoot *pRoot = HostThreadRoot(pDir->sFloor);
    if (pRoot == nullptr || !HostRootReal(pRoot))
        return;
    int fdRoot = HostRootFd(pRoot);
    pDir->rootRun = *pRoot;
    pDir->rootRun.fd = fdRoot >= 0 ? fcntl(fdRoot, F_DUPFD_CLOEXEC, 0) : -1;
}

/* HostFloorRunJoin - see host.h.  The joiner takes the run's root as the
 * run took it (the run is one take), with a descriptor opened on its own
 * thread and kept only when it is the run's folder. */
void HostFloorRunJoin(const HostPath &run, HostPath *pOwn)
{
    *pOwn = run;
    pOwn->rootRun.fd = -1;
    if (run.rootRun.fd >= 0)
        HostRootFd(&pOwn->rootRun);
}

/* HostFloorRunEnd - see host.h. */
void HostFloorRunEnd(HostPath *pDir)
{
    RootDrop(&pDir->rootRun);
}

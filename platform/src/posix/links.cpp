/*
 * links.cpp - whether a host path stays inside its drive once its symbolic
 * links are followed, and the one open of a file that is to be read.
 *
 * No path may leave its drive: a link inside drive C: to a file elsewhere
 * would put that file's content in a capsule under C:'s name, and a link to
 * a file that never ends (/proc/self/pagemap) would hold a job for ever.
 * Most paths hold no link at all, and the kernel can say so in the open
 * itself (openat2 with RESOLVE_NO_SYMLINKS), so the common case costs no
 * more than before; only a path that does meet a link pays for resolving
 * it in full.  A link can be turned at any moment, so a path checked is
 * never what is trusted: what is read is a descriptor, and the descriptor
 * itself is checked before its first byte is read.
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

/* The fallbacks forced on (HOST_WITHOUT_...); ~0u until the environment
 * has been read. */
static std::atomic<ULONG> g_flWithout(~0u);

/*
 * HostWithout - see host.h.  KARVEX_HOST_WITHOUT is read once: any of
 * "openat2", "proc" and "mntid", with commas between.
 */
ULONG HostWithout(void)
{
    ULONG fl = g_flWithout.load(std::memory_order_relaxed);
    if (fl != ~0u)
        return fl;
    fl = 0;
    HostWithoutWords(getenv(HOST_WITHOUT_ENV), &fl);
    ULONG flUnset = ~0u;
    g_flWithout.compare_exchange_strong(flUnset, fl, std::memory_order_relaxed);
    return g_flWithout.load(std::memory_order_relaxed);
}

/*
 * HostWithoutWords - see host.h.  Every word is looked at, so the flags
 * hold all the known ones also when an unknown one comes first.
 */
bool HostWithoutWords(const char *psz, ULONG *pflWithout)
{
    bool fAllKnown = true;

    *pflWithout = 0;
    while (psz != nullptr && *psz != '\0') {
        const char *pszEnd = strchr(psz, ',');
        size_t cch = pszEnd ? (size_t)(pszEnd - psz) : strlen(psz);
        if (cch == 0)
            ;                       /* "openat2,,proc": as ";;" in a list of entries */
        else if (cch == 7 && memcmp(psz, "openat2", 7) == 0)
            *pflWithout |= HOST_WITHOUT_OPENAT2;
        else if (cch == 4 && memcmp(psz, "proc", 4) == 0)
            *pflWithout |= HOST_WITHOUT_PROC;
        else if (cch == 5 && memcmp(psz, "mntid", 5) == 0)
            *pflWithout |= HOST_WITHOUT_MNTID;
        else
            fAllKnown = false;
        psz = pszEnd ? pszEnd + 1 : nullptr;
    }
    return fAllKnown;
}

/*
 * HostForceWithout - see host.h.
 */
void HostForceWithout(ULONG flWithout)
{
    g_flWithout.store(flWithout, std::memory_order_relaxed);
}

/* True while openat2 is there and not forced off. */
static bool Openat2Available(void)
{
    return g_fOpenat2.load(std::memory_order_relaxed) && !(HostWithout() & HOST_WITHOUT_OPENAT2);
}

/*
 * Openat2 - openat2 of pszPath from fdDir with flOpen and the resolve
 * flags flResolve; where the kernel turns openat2 down (or a test forces
 * its absence), -1 with errno ELOOP, so that the caller takes the careful
 * way.
 */
static int Openat2(int fdDir, const char *pszPath, int flOpen, unsigned long long flResolve)
{
    if (Openat2Available()) {
        struct open_how how;
        memset(&how, 0, sizeof how);
        how.flags = (unsigned long long)flOpen;
        how.resolve = flResolve;
        long lFd = syscall(SYS_openat2, fdDir, pszPath, &how, sizeof how);
        if (lFd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG))
            return (int)lFd;
        g_fOpenat2.store(false, std::memory_order_relaxed);
    }
    errno = ELOOP;
    return -1;
}

/*
 * HostOpenNoLinks - open(2) of pszHost with flOpen, refused with ELOOP when
 * any component of the path is a symbolic link.  Where the kernel cannot
 * tell, every call fails with ELOOP, so that the caller resolves the path
 * the careful way.  Returns the descriptor, or -1 with errno set.
 */
int HostOpenNoLinks(const char *pszHost, int flOpen)
{
    return Openat2(AT_FDCWD, pszHost, flOpen, RESOLVE_NO_SYMLINKS);
}

/*
 * OpenBeneath - pszBelow opened from the folder fdDir with flOpen, links
 * followed only while the kernel can keep the whole walk beneath fdDir: a
 * link with an absolute target, one that climbs out (even to come back),
 * a /proc magic link, or a rename that raced the walk is refused with
 * ELOOP, as is every path where there is no openat2.  -1 with errno.
 */
static int OpenBeneath(int fdDir, const char *pszBelow, int flOpen)
{
    int fd = -1;
    for (int iTry = 0; iTry < 2; iTry++) {
        fd = Openat2(fdDir, pszBelow, flOpen, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
        if (fd >= 0 || errno != EAGAIN)
            break;
    }
    if (fd < 0 && (errno == EXDEV || errno == EAGAIN))
        errno = ELOOP;
    return fd;
}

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

/* The path with every link followed, as a string; false when some part
 * of it is not there.  Through a descriptor of its own (PlaceRealPath)
 * where /proc can name it. */
static bool RealPath(const char *pszHost, std::string *psReal)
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

/*
 * The floor's real path, kept for the folder it named: a walk checks every
 * link it meets against the same floor, and a stat tells whether sFloor
 * still names that folder (a root link turned elsewhere names another), where
 * resolving the floor again costs three calls.  The kept path is itself
 * stat'ed before it is used (unless it is the floor's own path, which the
 * caller's stat of the floor checked, or the caller proves its conclusion
 * otherwise, FloorRealPathOf's fCheckKept): the folder may have been renamed and the root
 * link turned to its new place, and then the old path names another folder
 * or none, and a link into the old place must not pass for one into the
 * drive.  Links are few, so one lock.
 */
static HostLock g_lockFloor;
/* Never destroyed: exit() runs on the main thread while a job may still
 * reach its drive (the agent's window closed during a job, or its thread
 * not yet gone), as the searches' map is kept (find.cpp). */
static std::string &g_sFloorName = *new std::string;
static std::string &g_sFloorReal = *new std::string;  /* "" until kept */
static struct stat g_stFloor;

/*
 * The mount the drive root lies on, kept by each thread for the root it
 * looked at last: every file read is checked against it on its own
 * descriptor, and a file that seems to lie elsewhere has it taken again
 * before it is refused (the root may have been mounted over since).
 */
struct RootMount {
    std::string sFloor;
    uint64_t ullMount = 0;
    bool fKept = false;
};
static thread_local RootMount t_mount;

/* Keeps ullMount as sFloor's mount for this thread. */
static void KeepRootMount(const std::string &sFloor, uint64_t ullMount)
{
    if (t_mount.sFloor != sFloor)
        t_mount.sFloor = sFloor;
    t_mount.ullMount = ullMount;
    t_mount.fKept = true;
}

/* stat of the floor (sFloor "" is the working directory), 0 or -1 with
 * errno; the same statx keeps the mount it lies on. */
static int StatFloor(const std::string &sFloor, struct stat *pst)
{
    uint64_t ullMount;
    if (HostStatMount(AT_FDCWD, sFloor.empty() ? "." : sFloor.c_str(), 0, pst, &ullMount) != 0)
        return -1;
    KeepRootMount(sFloor, ullMount);
    return 0;
}

/* The mount of sFloor's root as kept by this thread, or with fAfresh (or
 * none kept for it) taken now; false when the root cannot be stat'ed. */
static bool RootMount(const std::string &sFloor, bool fAfresh, uint64_t *pullMount)
{
    struct stat st;
    if (fAfresh || !t_mount.fKept || t_mount.sFloor != sFloor) {
        if (StatFloor(sFloor, &st) != 0)
            return false;
    }
    *pullMount = t_mount.ullMount;
    return true;
}

/* HostOnRootMount - see host.h. */
bool HostOnRootMount(const std::string &sFloor, uint64_t ullMount)
{
    uint64_t ullRoot;
    if (RootMount(sFloor, false, &ullRoot) && ullRoot == ullMount)
        return true;
    return RootMount(sFloor, true, &ullRoot) && ullRoot == ullMount;
}

/* The descriptor's stat into *pst, and whether it lies on sFloor's mount
 * (always, off every drive: fOnDrive false).  One statx. */
static bool StatOnMount(int fd, const std::string &sFloor, bool fOnDrive, struct stat *pst,
                        bool *pfOnMount)
{
    uint64_t ullMount;
    if (HostStatMount(fd, "", AT_EMPTY_PATH, pst, &ullMount) != 0)
        return false;
    *pfOnMount = !fOnDrive || HostOnRootMount(sFloor, ullMount);
    return true;
}

/* FloorRealNow with st, the floor's stat, taken by the caller just now.
 * With fCheckKept false the kept path is handed out on the floor's stat
 * alone: only for a caller that proves what it concludes from it by other
 * means (OpenThroughLinks opens the file again beneath the root's
 * descriptor), and asks again with the check before it refuses. */
static bool FloorRealPathOf(const std::string &sFloor, const struct stat &st, std::string *psReal,
                            bool fCheckKept = true)
{
    const char *pszFloor = sFloor.empty() ? "." : sFloor.c_str();
    std::string sKept;
    {
        HostHold hold(g_lockFloor);
        if (!g_sFloorReal.empty() && g_sFloorName == pszFloor && HostSameFile(g_stFloor, st))
            sKept = g_sFloorReal;
    }
    /* A floor that is its own real path (no link on its way) was checked
     * by the caller's stat of it just now. */
    struct stat stKept;
    if (!sKept.empty() && (!fCheckKept || sKept == pszFloor ||
                           (stat(sKept.c_str(), &stKept) == 0 && HostSameFile(stKept, st)))) {
        *psReal = sKept;
        return true;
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

/*
 * FloorRealNow - sFloor's real path, its kept value checked to still name
 * the floor's folder: the stat of the floor, and of the kept real path
 * when there is one, as every single check makes them.  False when the
 * floor cannot be resolved.
 */
static bool FloorRealNow(const std::string &sFloor, std::string *psReal)
{
    struct stat st;
    return StatFloor(sFloor, &st) == 0 && FloorRealPathOf(sFloor, st, psReal);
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
    if (!FloorRealNow(sFloor, &sRoot))
        return false;
    return sRoot == "/" || (RealPath(pszHost, &sReal) && RealIsUnder(sRoot, sReal));
}

static int RootDirFd(const std::string &sFloor, const struct stat &st);
static const char *BelowRoot(const std::string &sRoot, const char *pszHost);

/* HostFloorRunStart - see host.h.  The descriptor is the run's own, not
 * the thread's kept one: the thread that started the run may open a file
 * of another drive meanwhile.  Other threads join the run with one of
 * their own (HostFloorRunJoin). */
void HostFloorRunStart(HostPath *pDir)
{
    pDir->sFloorReal.clear();
    pDir->fdFloorRun = -1;
    if (pDir->chDrive == 0)
        return;
    struct stat st;
    if (StatFloor(pDir->sFloor, &st) != 0 || !FloorRealPathOf(pDir->sFloor, st, &pDir->sFloorReal)) {
        pDir->sFloorReal.clear();
        return;
    }
    int fdRoot = RootDirFd(pDir->sFloor, st);
    if (fdRoot >= 0)
        pDir->fdFloorRun = fcntl(fdRoot, F_DUPFD_CLOEXEC, 0);
    pDir->devFloorRun = st.st_dev;
    pDir->inoFloorRun = st.st_ino;
}

/* HostFloorRunJoin - see host.h. */
void HostFloorRunJoin(const HostPath &run, HostPath *pOwn)
{
    *pOwn = run;
    pOwn->fdFloorRun = -1;
    if (run.fdFloorRun < 0)
        return;
    int fd = open(run.sFloor.empty() ? "." : run.sFloor.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_dev != run.devFloorRun || st.st_ino != run.inoFloorRun)) {
        close(fd);                      /* not the folder the run checked */
        fd = -1;
    }
    pOwn->fdFloorRun = fd;
}

/* HostFloorRunEnd - see host.h. */
void HostFloorRunEnd(HostPath *pDir)
{
    if (pDir->fdFloorRun >= 0)
        close(pDir->fdFloorRun);
    pDir->fdFloorRun = -1;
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
    const char *pszBelow = dir.fdFloorRun >= 0 ? BelowRoot(dir.sFloor, pszHost) : nullptr;
    bool fOnDrive = dir.chDrive != 0;
    bool fOnMount = false;
    if (pszBelow != nullptr) {
        int fdBeneath = OpenBeneath(dir.fdFloorRun, pszBelow, O_PATH | O_CLOEXEC);
        if (fdBeneath >= 0) {
            bool fFile = StatOnMount(fdBeneath, dir.sFloor, fOnDrive, pst, &fOnMount) &&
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
    bool fFile = StatOnMount(fd, dir.sFloor, fOnDrive, pst, &fOnMount) && S_ISREG(pst->st_mode) &&
                 fOnMount;
    bool fUnder = fFile && dir.chDrive == 0;   /* off every drive: none to leave */
    if (fFile && !fUnder) {
        std::string sRootNow, sReal;
        const std::string *psRoot = &dir.sFloorReal;
        if (psRoot->empty())
            psRoot = FloorRealNow(dir.sFloor, &sRootNow) ? &sRootNow : nullptr;
        fUnder = psRoot != nullptr &&
                 (*psRoot == "/" || (PlaceRealPath(fd, pszHost, &sReal) && RealIsUnder(*psRoot, sReal)));
    }
    close(fd);
    return fUnder;
}

/* Most folders a climb by ".." may pass before it gives up: deeper than
 * any path the kit can name. */
#define HOST_CLIMB_MAX 4096

/*
 * FolderUnder - true when the folder open as fdDir is the folder sFloor
 * names now, or lies below it: its parents climbed by ".." meet sFloor's
 * folder before the host's root.  The answer of a file system alone, for a
 * host without /proc.  fdDir stays open.
 */
static bool FolderUnder(const std::string &sFloor, int fdDir)
{
    struct stat stFloor, stCur;
    if (stat(sFloor.empty() ? "." : sFloor.c_str(), &stFloor) != 0 || fstat(fdDir, &stCur) != 0)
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

/*
 * FileFolderUnder - how a host without /proc tells where the file whose
 * descriptor's stat is st lies: pszHost's real path, by realpath, names a
 * folder and a name in it; the file must be that folder's entry of that
 * name (*psName), and the folder must lie under sFloor (FolderUnder).
 * *pfdDir gets the folder (O_PATH) when the answer is true, for the caller
 * to close.
 */
static bool FileFolderUnder(const std::string &sFloor, const struct stat &st, const char *pszHost,
                            int *pfdDir, std::string *psName)
{
    *pfdDir = -1;
    char *pszReal = realpath(pszHost, nullptr);
    if (pszReal == nullptr)
        return false;
    std::string sReal(pszReal);
    free(pszReal);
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
        HostSameFile(stEntry, st) && FolderUnder(sFloor, fdDir)) {
        *pfdDir = fdDir;
        return true;
    }
    close(fdDir);
    return false;
}

/*
 * FdUnder - the drive check of a descriptor: true when what fd names in
 * /proc/thread-self/fd (*psReal) is the real path of sFloor's folder (*psRoot;
 * stFloor its stat, just taken) or lies below it.  fProven: the caller
 * proves a "true" by opening the file again beneath the root's descriptor,
 * so the kept real path may be taken unchecked for it; a "false" is always
 * the answer of a checked one.
 */
static bool FdUnder(const std::string &sFloor, const struct stat &stFloor, int fd, bool fProven,
                    std::string *psRoot, std::string *psReal)
{
    if (!FdRealPath(fd, psReal))
        return false;
    for (int iPass = fProven ? 0 : 1; iPass < 2; iPass++) {
        if (!FloorRealPathOf(sFloor, stFloor, psRoot, iPass == 1))
            return false;
        if (*psRoot == "/" || RealIsUnder(*psRoot, *psReal))
            return true;
    }
    return false;
}

/*
 * HostFolderFdUnder - see host.h.  The folder's own path in /proc/thread-self/fd
 * where /proc can say, else its parents climbed (FolderUnder).
 */
bool HostFolderFdUnder(const std::string &sFloor, int fdDir)
{
    struct stat stFloor, stDir;
    if (StatFloor(sFloor, &stFloor) != 0 || fstat(fdDir, &stDir) != 0 || !S_ISDIR(stDir.st_mode))
        return false;
    if (HostWithout() & HOST_WITHOUT_PROC)
        return FolderUnder(sFloor, fdDir);
    std::string sRoot, sReal;
    return FdUnder(sFloor, stFloor, fdDir, false, &sRoot, &sReal);
}

/* Flags of every descriptor HostOpenRead gives.  O_NONBLOCK so that a
 * named pipe put where a file was listed cannot hold an open; it has no
 * effect on the regular files that are kept. */
#define HOST_READ_FLAGS (O_RDONLY | O_CLOEXEC | O_NONBLOCK)

/* errno for a descriptor of the stat st that is not a regular file. */
static int NotRegularErrno(const struct stat &st)
{
    return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
}

/*
 * The drive root each thread opens below, kept open while a stat of its
 * setting shows the same folder: a path through links is opened relative
 * to it, so that the kernel itself sees to it that what is opened lies
 * beneath the folder (RESOLVE_BENEATH follows a link only while it stays
 * beneath, and checks the end of the walk), for the price of one stat
 * where naming the descriptor in /proc costs three times that.  Each
 * thread keeps its own, so no descriptor is ever closed under another
 * thread's open.
 */
struct RootDir {
    std::string sFloor;
    int fd = -1;
    struct stat st;
    ~RootDir()
    {
        if (fd >= 0)
            close(fd);
    }
};
static thread_local RootDir t_root;

/* The kept descriptor of the folder sFloor names now (st its stat, just
 * taken), or -1. */
static int RootDirFd(const std::string &sFloor, const struct stat &st)
{
    const char *pszFloor = sFloor.empty() ? "." : sFloor.c_str();
    if (!S_ISDIR(st.st_mode))
        return -1;
    if (t_root.fd >= 0 && t_root.sFloor == sFloor && HostSameFile(t_root.st, st))
        return t_root.fd;
    if (t_root.fd >= 0)
        close(t_root.fd);
    t_root.fd = open(pszFloor, O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat stOpen;
    if (t_root.fd >= 0 && (fstat(t_root.fd, &stOpen) != 0 || !HostSameFile(stOpen, st))) {
        close(t_root.fd);               /* turned between the stat and the open */
        t_root.fd = -1;
    }
    t_root.sFloor = sFloor;
    t_root.st = st;
    return t_root.fd;
}

/* The part of pszHost below sRoot ("." for sRoot itself), or nullptr when
 * pszHost does not lie below sRoot as written. */
static const char *BelowRoot(const std::string &sRoot, const char *pszHost)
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

/* fd kept when it is a regular file's (its stat in *pst) on sFloor's
 * mount (fOnDrive), else closed and -1 with errno EISDIR, EACCES or EXDEV
 * (or the stat's). */
static int KeepRegular(int fd, const std::string &sFloor, bool fOnDrive, struct stat *pst)
{
    int iErr = 0;
    bool fOnMount = false;
    if (!StatOnMount(fd, sFloor, fOnDrive, pst, &fOnMount))
        iErr = errno;
    else if (!S_ISREG(pst->st_mode))
        iErr = NotRegularErrno(*pst);
    else if (!fOnMount)
        iErr = EXDEV;
    if (iErr == 0)
        return fd;
    close(fd);
    errno = iErr;
    return -1;
}

/*
 * OpenThroughLinks - the last way, for a path whose links the kernel could
 * not keep beneath the root (an absolute target, a climb out; or any link
 * off every drive): the end opened as a place only (O_PATH, which reads
 * nothing and opens no device or pipe), that place checked, and only then
 * opened for reading, so that no link turned in between can lead elsewhere
 * and nothing outside the drive is even opened.  The reading open takes the
 * real path checked, beneath the root's kept descriptor with no link on the
 * way, or where there is no openat2 the checked descriptor itself through
 * /proc; without /proc, the place is checked by its folder
 * (FileFolderUnder) and opened by its name in that folder without
 * following a link.  Whichever way, the file opened is kept only when it is
 * the file checked.  fdRoot is the kept root descriptor or -1; pstFloor the
 * root's stat, nullptr off every drive; fMount: the file must lie on the
 * root's mount too.
 */
static int OpenThroughLinks(const std::string &sFloor, const struct stat *pstFloor, int fdRoot,
                            const char *pszHost, bool fMount, struct stat *pst)
{
    int fdPlace = open(pszHost, O_PATH | O_CLOEXEC);
    if (fdPlace < 0)
        return -1;
    bool fOnDrive = pstFloor != nullptr;
    struct stat &st = *pst;
    int iErr = 0;
    int fd = -1;
    int fdDir = -1;
    std::string sRoot, sReal, sName;
    bool fProc = !(HostWithout() & HOST_WITHOUT_PROC);
    bool fBeneath = fOnDrive && fProc && fdRoot >= 0 && Openat2Available();
    if (fstat(fdPlace, &st) != 0)
        iErr = errno;
    else if (fOnDrive && fProc && !FdUnder(sFloor, *pstFloor, fdPlace, fBeneath, &sRoot, &sReal))
        iErr = EXDEV;
    else if (!fProc && !FileFolderUnder(fOnDrive ? sFloor : std::string("/"), st, pszHost,
                                        &fdDir, &sName))
        iErr = fOnDrive ? EXDEV : ENOENT;
    else if (!S_ISREG(st.st_mode))
        iErr = NotRegularErrno(st);
    if (iErr == 0 && fBeneath) {
        /* The real path checked, opened beneath the root with no link on the
         * way, is the file checked or is refused: a path walk where going
         * through the descriptor in /proc costs twice that, and the proof of
         * a verdict drawn from the kept real path unchecked (a path that no
         * longer names the root leads beneath it to another file or none). */
        const char *pszBelow = BelowRoot(sRoot, sReal.c_str());
        fd = pszBelow ? Openat2(fdRoot, pszBelow, HOST_READ_FLAGS,
                                RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS)
                      : -1;
        if (fd < 0)
            iErr = pszBelow && errno != ELOOP && errno != EXDEV && errno != EAGAIN ? errno : ENOENT;
    } else if (iErr == 0 && fProc) {
        char szProc[48];
        snprintf(szProc, sizeof szProc, "/proc/thread-self/fd/%d", fdPlace);
        fd = open(szProc, HOST_READ_FLAGS);
        if (fd < 0)
            iErr = errno;
    } else if (iErr == 0) {
        fd = openat(fdDir, sName.c_str(), HOST_READ_FLAGS | O_NOFOLLOW);
        if (fd < 0)
            iErr = errno == ELOOP ? ENOENT : errno;
    }
    struct stat stOpen;
    bool fOnMount = false;
    if (fd >= 0 && (!StatOnMount(fd, sFloor, fMount, &stOpen, &fOnMount) ||
                    !HostSameFile(stOpen, st) || !fOnMount)) {
        close(fd);
        fd = -1;
        iErr = fOnMount ? ENOENT : EXDEV;   /* replaced since it was checked, or elsewhere */
    }
    if (fdDir >= 0)
        close(fdDir);
    close(fdPlace);
    if (fd < 0)
        errno = iErr;
    return fd;
}

/*
 * HostOpenRead - see host.h.  Three ways, each taken only when the one
 * before cannot vouch for the path:
 *  - no link on the way (RESOLVE_NO_SYMLINKS on the path as written, the
 *    drive root included): the kernel refuses every link as it walks, so
 *    none turned at any moment redirects the open, and with no ".." left
 *    the walk only passes folders by name from the root down.  One call,
 *    as before: this is nearly every file of a walk and of a check.
 *  - links the kernel keeps beneath the root's kept descriptor (relative
 *    targets inside, a root that is itself a link): one stat of the root,
 *    to know the kept descriptor still is its folder, and one call.
 *  - anything else (OpenThroughLinks): the place opened, checked by name
 *    in /proc/thread-self/fd under the root's real path, then opened for reading.
 */
int HostOpenRead(const std::string &sFloor, bool fOnDrive, const char *pszHost, struct stat *pst,
                 bool fOneMount)
{
    bool fMount = fOnDrive && fOneMount;
    int fd = HostOpenNoLinks(pszHost, HOST_READ_FLAGS);
    if (fd >= 0)
        return KeepRegular(fd, sFloor, fMount, pst);
    if (errno != ELOOP)
        return -1;
    if (!fOnDrive)
        return OpenThroughLinks(sFloor, nullptr, -1, pszHost, false, pst);
    /* One stat of the root for the rest: the kept descriptor and the kept
     * real path are both checked against it. */
    struct stat stFloor;
    if (StatFloor(sFloor, &stFloor) != 0) {
        errno = EXDEV;                  /* no root: nothing is on the drive */
        return -1;
    }
    int fdRoot = RootDirFd(sFloor, stFloor);
    const char *pszBelow = BelowRoot(sFloor, pszHost);
    if (fdRoot >= 0 && pszBelow != nullptr) {
        fd = OpenBeneath(fdRoot, pszBelow, HOST_READ_FLAGS);
        if (fd >= 0)
            return KeepRegular(fd, sFloor, fMount, pst);
        if (errno != ELOOP)
            return -1;
    }
    return OpenThroughLinks(sFloor, &stFloor, fdRoot, pszHost, fMount, pst);
}

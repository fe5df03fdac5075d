/*
 * openread.cpp - the one open of a file that is to be read (HostOpenRead),
 * and the openat2 calls it and the look at a link share.
 *
 * Most paths hold no link at all, and the kernel can say so in the open
 * itself (openat2 with RESOLVE_NO_SYMLINKS), so the common case costs one
 * call; only a path that does meet a link pays for more.  A link can be
 * turned at any moment, so a path checked is never what is trusted: what
 * is read is a descriptor, and the descriptor itself is checked before its
 * first byte is read.  Where it lies is judged in bounds.cpp, against the
 * thread's drive root (root.cpp).
 */
#include "host.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

/* Cleared once the kernel turns openat2 down (too old, or filtered): from
 * then on every path takes the careful way. */
static std::atomic<bool> g_fOpenat2(true);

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
 * HostOpenNoLinks - see host.h.  Where the kernel cannot tell, every call
 * fails with ELOOP, so that the caller resolves the path the careful way.
 */
int HostOpenNoLinks(const char *pszHost, int flOpen)
{
    return Openat2(AT_FDCWD, pszHost, flOpen, RESOLVE_NO_SYMLINKS);
}

/*
 * HostOpenBeneath - see host.h.  A link with an absolute target, one that
 * climbs out (even to come back), a /proc magic link, or a rename that
 * raced the walk is refused with ELOOP.
 */
int HostOpenBeneath(int fdDir, const char *pszBelow, int flOpen)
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

/* Flags of every descriptor HostOpenRead gives.  O_NONBLOCK so that a
 * named pipe put where a file was listed cannot hold an open; it has no
 * effect on the regular files that are kept. */
#define HOST_READ_FLAGS (O_RDONLY | O_CLOEXEC | O_NONBLOCK)

/* errno for a descriptor of the stat st that is not a regular file. */
static int NotRegularErrno(const struct stat &st)
{
    return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
}

/* fd kept when it is a regular file's (its stat in *pst) on sFloor's
 * mount (fOnDrive), else closed and -1 with errno EISDIR, EACCES or EXDEV
 * (or the stat's). */
static int KeepRegular(int fd, const std::string &sFloor, bool fOnDrive, struct stat *pst)
{
    int iErr = 0;
    bool fOnMount = false;
    if (!HostStatOnRootMount(fd, sFloor, fOnDrive, pst, &fOnMount))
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
 * real path checked, beneath the root's descriptor with no link on the
 * way, or where there is no openat2 the checked descriptor itself through
 * /proc; without /proc, the place is checked by its folder
 * (HostFileFolderUnder) and opened by its name in that folder without
 * following a link.  Whichever way, the file opened is kept only when it is
 * the file checked.  pRoot is the thread's root as this open took it,
 * nullptr off every drive; fMount: the file must lie on the root's mount
 * too.
 */
static int OpenThroughLinks(HostRoot *pRoot, const char *pszHost, bool fMount, struct stat *pst)
{
    int fdPlace = open(pszHost, O_PATH | O_CLOEXEC);
    if (fdPlace < 0)
        return -1;
    static const std::string sNoFloor;
    const std::string &sFloor = pRoot != nullptr ? pRoot->sFloor : sNoFloor;
    bool fOnDrive = pRoot != nullptr;
    struct stat &st = *pst;
    struct stat stHostRoot;
    int iErr = 0;
    int fd = -1;
    int fdDir = -1;
    std::string sReal, sName;
    bool fProc = !(HostWithout() & HOST_WITHOUT_PROC);
    bool fBeneath = fOnDrive && fProc && HostRootFd(pRoot) >= 0 && Openat2Available();
    if (fstat(fdPlace, &st) != 0)
        iErr = errno;
    else if (fOnDrive && fProc && !HostFdUnder(pRoot, fdPlace, &sReal))
        iErr = EXDEV;
    else if (!fProc && !fOnDrive && stat("/", &stHostRoot) != 0)
        iErr = errno;
    else if (!fProc && !HostFileFolderUnder(fOnDrive ? pRoot->st : stHostRoot, st, pszHost,
                                            &fdDir, &sName))
        iErr = fOnDrive ? EXDEV : ENOENT;
    else if (!S_ISREG(st.st_mode))
        iErr = NotRegularErrno(st);
    if (iErr == 0 && fBeneath) {
        /* The real path checked, opened beneath the root with no link on the
         * way, is the file checked or is refused: a path walk where going
         * through the descriptor in /proc costs twice that. */
        const char *pszBelow = HostBelowRoot(pRoot->sReal, sReal.c_str());
        fd = pszBelow ? Openat2(pRoot->fd, pszBelow, HOST_READ_FLAGS,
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
    if (fd >= 0 && (!HostStatOnRootMount(fd, sFloor, fMount, &stOpen, &fOnMount) ||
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
 *  - links the kernel keeps beneath the root's descriptor (relative
 *    targets inside, a root that is itself a link): one take of the root,
 *    to know its descriptor still is its folder, and one call.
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
        return OpenThroughLinks(nullptr, pszHost, false, pst);
    /* One take of the root for the rest: its descriptor and its real path
     * are both judged by it. */
    HostRoot *pRoot = HostThreadRoot(sFloor);
    if (pRoot == nullptr) {
        errno = EXDEV;                  /* no root: nothing is on the drive */
        return -1;
    }
    int fdRoot = HostRootFd(pRoot);
    const char *pszBelow = HostBelowRoot(sFloor, pszHost);
    if (fdRoot >= 0 && pszBelow != nullptr) {
        fd = HostOpenBeneath(fdRoot, pszBelow, HOST_READ_FLAGS);
        if (fd >= 0)
            return KeepRegular(fd, sFloor, fMount, pst);
        if (errno != ELOOP)
            return -1;
    }
    return OpenThroughLinks(pRoot, pszHost, fMount, pst);
}

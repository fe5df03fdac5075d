/*
 * listgate_wrap - a job held at the capsule list, for snapshot_driver_gate
 * (linked with --wrap=open, --wrap=openat and --wrap=fcntl), so that a test
 * can run another job in between, every time, without guessing at times.
 *
 * With KARVEX_TEST_LIST_GATE=DIR in the environment, the job stops once at
 * the gate: it first opens the named pipe DIR/reached for writing (so the
 * test, reading it, learns that the job is there) and then reads the named
 * pipe DIR/go to its end (so the job goes on when the test closes it).
 * Where the gate stands is KARVEX_TEST_LIST_GATE_AT:
 *   (unset)   the first open of a file named os2karvex.list for writing,
 *             before the open;
 *   locked    the first lock of that open file taken for writing, just
 *             after it is taken, so the job holds the list's lock at the
 *             gate;
 *   refused   the first try for that lock that another holder refused,
 *             so the test knows that the job has met a held lock.
 * Every call is the host's own.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

extern "C" int __real_open(const char *pszPath, int fl, ...);
extern "C" int __real_openat(int fdDir, const char *pszPath, int fl, ...);
extern "C" int __real_fcntl(int fd, int cmd, ...);

namespace {

std::atomic<bool> g_fPassed(false);
std::atomic<int> g_fdList(-1);

enum GatePlace { GATE_AT_OPEN, GATE_AT_LOCKED, GATE_AT_REFUSED };

/* The gate's folder, NULL when no gate is asked for. */
const char *GateDir(GatePlace *pPlace)
{
    const char *pszDir = getenv("KARVEX_TEST_LIST_GATE");
    const char *pszAt = getenv("KARVEX_TEST_LIST_GATE_AT");
    *pPlace = GATE_AT_OPEN;
    if (pszAt != nullptr && strcmp(pszAt, "locked") == 0)
        *pPlace = GATE_AT_LOCKED;
    else if (pszAt != nullptr && strcmp(pszAt, "refused") == 0)
        *pPlace = GATE_AT_REFUSED;
    return pszDir;
}

bool IsListForWriting(const char *pszPath, int fl)
{
    if ((fl & O_ACCMODE) == O_RDONLY)
        return false;
    const char *pszBase = strrchr(pszPath, '/');
    pszBase = pszBase != nullptr ? pszBase + 1 : pszPath;
    return strcmp(pszBase, "os2karvex.list") == 0;
}

void Pass(const char *pszDir)
{
    if (g_fPassed.exchange(true))
        return;
    int iErr = errno;
    char szPipe[512];
    snprintf(szPipe, sizeof szPipe, "%s/reached", pszDir);
    int fd = __real_open(szPipe, O_WRONLY | O_CLOEXEC);
    if (fd >= 0)
        close(fd);
    snprintf(szPipe, sizeof szPipe, "%s/go", pszDir);
    fd = __real_open(szPipe, O_RDONLY | O_CLOEXEC);
    char ch;
    while (fd >= 0 && read(fd, &ch, 1) > 0) {
    }
    if (fd >= 0)
        close(fd);
    errno = iErr;
}

/* Before an open: the gate at the open. */
void BeforeOpen(const char *pszPath, int fl)
{
    GatePlace place;
    const char *pszDir = GateDir(&place);
    if (pszDir != nullptr && place == GATE_AT_OPEN && IsListForWriting(pszPath, fl))
        Pass(pszDir);
}

/* After an open: the list's descriptor kept for the lock's gates. */
int AfterOpen(const char *pszPath, int fl, int fd)
{
    if (fd >= 0 && IsListForWriting(pszPath, fl))
        g_fdList.store(fd);
    return fd;
}

}  // namespace

extern "C" int __wrap_open(const char *pszPath, int fl, ...)
{
    va_list ap;
    va_start(ap, fl);
    int mode = (fl & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0;
    va_end(ap);
    BeforeOpen(pszPath, fl);
    return AfterOpen(pszPath, fl, __real_open(pszPath, fl, mode));
}

extern "C" int __wrap_openat(int fdDir, const char *pszPath, int fl, ...)
{
    va_list ap;
    va_start(ap, fl);
    int mode = (fl & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0;
    va_end(ap);
    BeforeOpen(pszPath, fl);
    return AfterOpen(pszPath, fl, __real_openat(fdDir, pszPath, fl, mode));
}

extern "C" int __wrap_fcntl(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void *pvArg = va_arg(ap, void *);
    va_end(ap);
    int iResult = __real_fcntl(fd, cmd, pvArg);
    GatePlace place;
    const char *pszDir = GateDir(&place);
    if (pszDir == nullptr || fd != g_fdList.load() || (cmd != F_OFD_SETLK && cmd != F_OFD_SETLKW))
        return iResult;
    const struct flock *plk = (const struct flock *)pvArg;
    if (plk->l_type != F_WRLCK)
        return iResult;
    if ((place == GATE_AT_LOCKED && iResult == 0) ||
        (place == GATE_AT_REFUSED && iResult != 0 && (errno == EAGAIN || errno == EACCES)))
        Pass(pszDir);
    return iResult;
}

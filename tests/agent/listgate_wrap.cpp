/*
 * listgate_wrap - a job held at the door of the capsule list, for
 * snapshot_driver_gate (linked with --wrap=open and --wrap=openat), so that
 * a test can run another job to its end in between, every time, without
 * guessing at times.
 *
 * With KARVEX_TEST_LIST_GATE=DIR in the environment, the first open of a
 * file named os2karvex.list for writing first opens the named pipe
 * DIR/reached for writing (so the test, reading it, learns that the job
 * is there) and then reads the named pipe DIR/go to its end (so the job
 * goes on when the test closes it).  Every other open is the host's own.
 */
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

extern "C" int __real_open(const char *pszPath, int fl, ...);
extern "C" int __real_openat(int fdDir, const char *pszPath, int fl, ...);

namespace {

std::atomic<bool> g_fPassed(false);

void Gate(const char *pszPath, int fl)
{
    const char *pszDir = getenv("KARVEX_TEST_LIST_GATE");
    if (pszDir == nullptr || (fl & O_ACCMODE) == O_RDONLY)
        return;
    const char *pszBase = strrchr(pszPath, '/');
    pszBase = pszBase != nullptr ? pszBase + 1 : pszPath;
    if (strcmp(pszBase, "os2karvex.list") != 0 || g_fPassed.exchange(true))
        return;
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
}

}  // namespace

extern "C" int __wrap_open(const char *pszPath, int fl, ...)
{
    va_list ap;
    va_start(ap, fl);
    int mode = (fl & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0;
    va_end(ap);
    Gate(pszPath, fl);
    return __real_open(pszPath, fl, mode);
}

extern "C" int __wrap_openat(int fdDir, const char *pszPath, int fl, ...)
{
    va_list ap;
    va_start(ap, fl);
    int mode = (fl & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0;
    va_end(ap);
    Gate(pszPath, fl);
    return __real_openat(fdDir, pszPath, fl, mode);
}

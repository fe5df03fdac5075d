/*
 * fullwrite_wrap - a disk that fills up in the middle of the capsule list's
 * append, for snapshot_driver_fullwrite (linked with --wrap=write), where no
 * small file system can be mounted for the test.
 *
 * With KARVEX_TEST_FULL_FILE=NAME in the environment, the first write to a
 * file called NAME stores all of its bytes but the last and reports that
 * much, and every later write to it fails with ENOSPC: the line's name and
 * CR reach the disk, its line feed does not, as on a disk whose last block
 * the line runs past.  Every other write is the host's own.
 */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

extern "C" ssize_t __real_write(int fd, const void *pv, size_t cb);

namespace {

std::atomic<bool> g_fCut(false);

/* True when fd is open on a file whose name is pszName. */
bool FdNamed(int fd, const char *pszName)
{
    char szLink[64];
    char szPath[PATH_MAX];
    snprintf(szLink, sizeof szLink, "/proc/thread-self/fd/%d", fd);
    ssize_t cch = readlink(szLink, szPath, sizeof szPath - 1);
    if (cch <= 0)
        return false;
    szPath[cch] = '\0';
    const char *pszBase = strrchr(szPath, '/');
    return pszBase != nullptr && strcmp(pszBase + 1, pszName) == 0;
}

}  // namespace

extern "C" ssize_t __wrap_write(int fd, const void *pv, size_t cb)
{
    const char *pszName = getenv("KARVEX_TEST_FULL_FILE");
    if (pszName == nullptr || fd <= 2 || cb == 0 || !FdNamed(fd, pszName))
        return __real_write(fd, pv, cb);
    if (!g_fCut.exchange(true) && cb > 1)
        return __real_write(fd, pv, cb - 1);
    errno = ENOSPC;
    return -1;
}

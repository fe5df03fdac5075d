/*
 * dosattrib.cpp - OS/2 attribute words for host entries: their stat and the
 * user.DOSATTRIB extended attribute in which Samba and Wine keep the DOS
 * bits of files that came from such a system.  What the bits mean is
 * core/attrs.cpp's rule; this file only fetches what it is applied to.
 */
#include "host.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>

#define DOSATTRIB_NAME  "user.DOSATTRIB"

/*
 * GetDosAttribValue - reads user.DOSATTRIB into pbValue (cbValue bytes):
 * through the entry's folder (fdDir and its own name) where the kernel has
 * getxattrat, which spares a walk of the whole path for every entry a
 * search lists, else by the full host path.  Follows a symbolic link either
 * way.  getxattr's result and errno.
 */
#if defined(__x86_64__) || defined(__aarch64__)
#define HOST_NR_GETXATTRAT 464      /* one number on every architecture since 6.13 */
#endif

struct HostXattrArgs {              /* the kernel's struct xattr_args */
    unsigned long long ullValue;
    unsigned int cbSize;
    unsigned int fFlags;
};

static std::atomic<int> g_iGetxattrat{0};   /* 0 not tried, 1 works, -1 missing */

static ssize_t GetDosAttribValue(int fdDir, const char *pszName, const char *pszHostPath,
                                 char *pbValue, size_t cbValue)
{
#ifdef HOST_NR_GETXATTRAT
    if (fdDir >= 0 && g_iGetxattrat.load(std::memory_order_relaxed) >= 0) {
        HostXattrArgs args = {(unsigned long long)(uintptr_t)pbValue, (unsigned int)cbValue, 0};
        long cb = syscall(HOST_NR_GETXATTRAT, fdDir, pszName, 0, DOSATTRIB_NAME, &args,
                          sizeof args);
        if (cb >= 0 || errno != ENOSYS) {
            g_iGetxattrat.store(1, std::memory_order_relaxed);
            return (ssize_t)cb;
        }
        g_iGetxattrat.store(-1, std::memory_order_relaxed);
    }
#else
    (void)fdDir;
    (void)pszName;
#endif
    return getxattr(pszHostPath, DOSATTRIB_NAME, pbValue, cbValue);
}

/*
 * DosAttribOf - the bits of the entry's user.DOSATTRIB, 0 when it has none.
 * getxattr follows a symbolic link, so a link to a file reports the file's
 * bits, as it reports the file's size.  A file system without extended
 * attributes answers ENOTSUP once; the caller's flag then saves the calls
 * for the rest of its folder.  fdDir is the entry's folder, or -1.
 */
static ULONG DosAttribOf(int fdDir, const char *pszName, const char *pszHostPath, bool *pfNoXattr)
{
    if (pfNoXattr != nullptr && *pfNoXattr)
        return 0;
    char abValue[64];
    ssize_t cb = GetDosAttribValue(fdDir, pszName, pszHostPath, abValue, sizeof abValue);
    if (cb < 0) {
        if (errno == ERANGE) {
            /* A long binary form: the text at its start is all we read. */
            char abLong[4096];
            cb = GetDosAttribValue(fdDir, pszName, pszHostPath, abLong, sizeof abLong);
            if (cb > 0)
                return HostParseDosAttrib(abLong, (size_t)cb);
        } else if (errno == ENOTSUP && pfNoXattr != nullptr) {
            *pfNoXattr = true;
        }
        return 0;
    }
    return HostParseDosAttrib(abValue, (size_t)cb);
}

/* HostAttributesAt - see host.h. */
ULONG HostAttributesAt(int fdDir, const char *pszHostPath, const char *pszName,
                       const struct stat *pst, bool *pfNoXattr)
{
    return HostAttributeWord(pszName, S_ISDIR(pst->st_mode), (pst->st_mode & S_IWUSR) != 0,
                             DosAttribOf(fdDir, pszName, pszHostPath, pfNoXattr));
}

/* HostAttributes - see host.h. */
ULONG HostAttributes(const char *pszHostPath, const char *pszName,
                     const struct stat *pst, bool *pfNoXattr)
{
    return HostAttributesAt(-1, pszHostPath, pszName, pst, pfNoXattr);
}

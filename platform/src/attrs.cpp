/*
 * attrs.cpp - OS/2 attribute words for host entries.
 *
 * The host keeps no DOS attributes of its own, so they come from two places:
 * the POSIX conventions that mean the same thing (a dot name is hidden, a
 * file its owner may not write is read-only) and the user.DOSATTRIB extended
 * attribute in which Samba and Wine keep the DOS bits of files that came
 * from such a system.
 */
#include "host.h"

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>

#define DOSATTRIB_NAME  "user.DOSATTRIB"
#define DOSATTRIB_BITS  (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED)

/*
 * HostParseDosAttrib - the text form is the bits as a hexadecimal number,
 * "0x6"; Samba's newer binary form starts with the same text and a NUL, so
 * reading up to the first NUL serves both.  Only the bits that mean the same
 * on OS/2 are kept: the directory bit comes from the file system itself.
 */
ULONG HostParseDosAttrib(const char *pbValue, size_t cbValue)
{
    char szText[32];
    size_t cch = 0;
    while (cch < cbValue && cch < sizeof szText - 1 && pbValue[cch] != '\0') {
        szText[cch] = pbValue[cch];
        cch++;
    }
    szText[cch] = '\0';

    const char *p = szText;
    while (isspace((unsigned char)*p))
        p++;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    if (!isxdigit((unsigned char)*p))
        return 0;
    char *pEnd;
    unsigned long ulBits = strtoul(p, &pEnd, 16);
    while (isspace((unsigned char)*pEnd))
        pEnd++;
    if (*pEnd != '\0')
        return 0;
    return (ULONG)ulBits & DOSATTRIB_BITS;
}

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
    ULONG attr = FILE_NORMAL;
    if (S_ISDIR(pst->st_mode))
        attr |= FILE_DIRECTORY;
    if (pszName[0] == '.' && strcmp(pszName, ".") != 0 && strcmp(pszName, "..") != 0)
        attr |= FILE_HIDDEN;
    if ((pst->st_mode & S_IWUSR) == 0)
        attr |= FILE_READONLY;
    attr |= DosAttribOf(fdDir, pszName, pszHostPath, pfNoXattr);
    return attr;
}

/* HostAttributes - see host.h. */
ULONG HostAttributes(const char *pszHostPath, const char *pszName,
                     const struct stat *pst, bool *pfNoXattr)
{
    return HostAttributesAt(-1, pszHostPath, pszName, pst, pfNoXattr);
}

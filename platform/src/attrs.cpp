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
#include <stdlib.h>
#include <string.h>
#include <sys/xattr.h>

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
 * DosAttribOf - the bits of the entry's user.DOSATTRIB, 0 when it has none.
 * getxattr follows a symbolic link, so a link to a file reports the file's
 * bits, as it reports the file's size.  A file system without extended
 * attributes answers ENOTSUP once; the caller's flag then saves the calls
 * for the rest of its folder.
 */
static ULONG DosAttribOf(const char *pszHostPath, bool *pfNoXattr)
{
    if (pfNoXattr != nullptr && *pfNoXattr)
        return 0;
    char abValue[64];
    ssize_t cb = getxattr(pszHostPath, DOSATTRIB_NAME, abValue, sizeof abValue);
    if (cb < 0) {
        if (errno == ERANGE) {
            /* A long binary form: the text at its start is all we read. */
            char abLong[4096];
            cb = getxattr(pszHostPath, DOSATTRIB_NAME, abLong, sizeof abLong);
            if (cb > 0)
                return HostParseDosAttrib(abLong, (size_t)cb);
        } else if (errno == ENOTSUP && pfNoXattr != nullptr) {
            *pfNoXattr = true;
        }
        return 0;
    }
    return HostParseDosAttrib(abValue, (size_t)cb);
}

/* HostAttributes - see host.h. */
ULONG HostAttributes(const char *pszHostPath, const char *pszName,
                     const struct stat *pst, bool *pfNoXattr)
{
    ULONG attr = FILE_NORMAL;
    if (S_ISDIR(pst->st_mode))
        attr |= FILE_DIRECTORY;
    if (pszName[0] == '.' && strcmp(pszName, ".") != 0 && strcmp(pszName, "..") != 0)
        attr |= FILE_HIDDEN;
    if ((pst->st_mode & S_IWUSR) == 0)
        attr |= FILE_READONLY;
    attr |= DosAttribOf(pszHostPath, pfNoXattr);
    return attr;
}

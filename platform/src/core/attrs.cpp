/*
 * attrs.cpp - what an OS/2 attribute word says: the rule that makes one of
 * a host entry's name, type, owner's write permission and user.DOSATTRIB
 * value, and the rule by which a directory search's attribute mask lets an
 * entry through.
 *
 * The host keeps no DOS attributes of its own, so they come from the POSIX
 * conventions that mean the same thing (a dot name is hidden, a file its
 * owner may not write is read-only) and from user.DOSATTRIB.
 */
#include "host.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#define DOSATTRIB_BITS     (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED)
#define MASK_ATTR_BITS     (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED)
#define MASK_EXCLUDE_BITS  (FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY)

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
 * HostAttributeWord - FILE_DIRECTORY for a folder, FILE_HIDDEN for a dot
 * name ("." and ".." do not count), FILE_READONLY when the owner may not
 * write, and whatever flDosAttrib (HostParseDosAttrib's bits) adds.
 */
ULONG HostAttributeWord(const char *pszName, bool fDirectory, bool fOwnerMayWrite,
                        ULONG flDosAttrib)
{
    ULONG attr = FILE_NORMAL;
    if (fDirectory)
        attr |= FILE_DIRECTORY;
    if (pszName[0] == '.' && strcmp(pszName, ".") != 0 && strcmp(pszName, "..") != 0)
        attr |= FILE_HIDDEN;
    if (!fOwnerMayWrite)
        attr |= FILE_READONLY;
    return attr | (flDosAttrib & DOSATTRIB_BITS);
}

/*
 * HostMatchesMask - the OS/2 rule: every "must have" bit of the high byte
 * is set, and none of the entry's hidden, system and directory bits is
 * missing from the low byte.  Read-only and archived never exclude an entry.
 */
bool HostMatchesMask(ULONG attrFile, ULONG flAttribute)
{
    ULONG flMust = (flAttribute >> 8) & MASK_ATTR_BITS;
    ULONG flMay = flAttribute & MASK_ATTR_BITS;
    if ((attrFile & flMust) != flMust)
        return false;
    return (attrFile & MASK_EXCLUDE_BITS & ~flMay) == 0;
}

/*
 * HostMaskIgnoresFileBits - by HostMatchesMask's rule, a file's read-only,
 * hidden, system and archived bits can exclude it only through a bit the
 * mask must have or a hidden or system bit it leaves out; a mask that must
 * have a folder lists no file, so a file's bits decide nothing there either.
 */
bool HostMaskIgnoresFileBits(ULONG flAttribute)
{
    ULONG flMust = (flAttribute >> 8) & MASK_ATTR_BITS;
    if (flMust & FILE_DIRECTORY)
        return true;
    return flMust == 0 && (flAttribute & (FILE_HIDDEN | FILE_SYSTEM)) == (FILE_HIDDEN | FILE_SYSTEM);
}

/*
 * names.cpp - how the layer compares names: the order of the directory
 * search, equality without regard to case, and OS/2 wildcards.
 *
 * Only ASCII letters fold.  Names are bytes in the system code page; folding
 * anything beyond ASCII would depend on that code page, and HPFS and JFS
 * order such names by their bytes as well.
 */
#include "host.h"

#include <string.h>

/* ASCII A-Z to a-z; every other byte as it is. */
static inline unsigned char FoldAscii(unsigned char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? (unsigned char)(ch + ('a' - 'A')) : ch;
}

/*
 * HostNameCompareFold - the names' bytes after folding, compared as
 * unsigned: 0 when they differ at most in the case of ASCII letters.
 */
int HostNameCompareFold(const char *pszA, const char *pszB)
{
    const unsigned char *pa = (const unsigned char *)pszA;
    const unsigned char *pb = (const unsigned char *)pszB;
    for (size_t i = 0;; i++) {
        unsigned char a = FoldAscii(pa[i]), b = FoldAscii(pb[i]);
        if (a != b)
            return a < b ? -1 : 1;
        if (a == '\0')
            return 0;
    }
}

/*
 * HostNameCompare - folded bytes first, so "_a" (0x5F) comes before "B"
 * (folded 0x62); names equal under folding are then ordered by their raw
 * bytes, so "A" comes before "a" and the order is total.
 */
int HostNameCompare(const char *pszA, const char *pszB)
{
    int iFold = HostNameCompareFold(pszA, pszB);
    return iFold != 0 ? iFold : strcmp(pszA, pszB);
}

/* HostNameKeyOf - see host.h.  Byte i of the name is byte 7 - i of the
 * first number (i < 8), so that the numbers compare as the bytes do. */
HostNameKey HostNameKeyOf(const char *pszName)
{
    uint64_t aull[2] = {0, 0};
    const unsigned char *p = (const unsigned char *)pszName;
    for (unsigned i = 0; i < 16 && p[i] != '\0'; i++)
        aull[i / 8] |= (uint64_t)FoldAscii(p[i]) << (56 - 8 * (i % 8));
    return HostNameKey{aull[0], aull[1]};
}

/*
 * HostNameHashFold - a 64-bit hash of the name's bytes after folding (FNV-1a,
 * its bits mixed once more so that every bit depends on every byte): names
 * equal under folding hash alike.
 */
uint64_t HostNameHashFold(const char *pszName)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const unsigned char *p = (const unsigned char *)pszName; *p != '\0'; p++)
        h = (h ^ FoldAscii(*p)) * 0x100000001b3ULL;
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

/* HostNameEqualFold - the names differ at most in the case of ASCII letters. */
bool HostNameEqualFold(const char *pszA, const char *pszB)
{
    return HostNameCompareFold(pszA, pszB) == 0;
}

/* HostNameHasLetter - true when folding ASCII case could change the name. */
bool HostNameHasLetter(const char *pszName)
{
    for (const unsigned char *p = (const unsigned char *)pszName; *p != '\0'; p++)
        if (FoldAscii(*p) != *p || (*p >= 'a' && *p <= 'z'))
            return true;
    return false;
}

/* Plain * and ? matching over [p, pEnd) without regard to case; a star
 * remembers where to resume, so the match is linear in practice. */
static bool GlobFold(const char *p, const char *pEnd, const char *n)
{
    const char *pStar = nullptr, *nStar = nullptr;
    while (*n != '\0') {
        if (p < pEnd && *p == '*') {
            pStar = ++p;
            nStar = n;
        } else if (p < pEnd && (*p == '?' || FoldAscii((unsigned char)*p) == FoldAscii((unsigned char)*n))) {
            p++;
            n++;
        } else if (pStar != nullptr) {
            p = pStar;
            n = ++nStar;
        } else {
            return false;
        }
    }
    while (p < pEnd && *p == '*')
        p++;
    return p == pEnd;
}

/*
 * HostWildMatch - OS/2 wildcards.  As on OS/2, a trailing ".*" stands also
 * for "no extension at all": "*.*" lists every name, "README.*" finds
 * README.
 */
bool HostWildMatch(const char *pszPattern, const char *pszName)
{
    const char *pEnd = pszPattern + strlen(pszPattern);
    if (GlobFold(pszPattern, pEnd, pszName))
        return true;
    size_t cch = (size_t)(pEnd - pszPattern);
    if (cch >= 2 && pEnd[-2] == '.' && pEnd[-1] == '*' && strchr(pszName, '.') == nullptr)
        return GlobFold(pszPattern, pEnd - 2, pszName);
    return false;
}

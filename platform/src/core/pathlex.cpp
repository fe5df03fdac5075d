/*
 * pathlex.cpp - OS/2 paths onto host paths: the lexical half, which touches
 * no disk.
 *
 * The path is split at either separator; empty and "." components drop out
 * and ".." takes back one component but never the floor, the drive root
 * that no path leaves by way of "..".  What is left is the floor's host
 * folder and the components below it, for the lookup half
 * (posix/resolve.cpp) to find on the disk.
 */
#include "host.h"

#include <ctype.h>
#include <string.h>

#define IS_SEP(ch) ((ch) == '\\' || (ch) == '/')

/* HostJoin - see host.h. */
std::string HostJoin(const std::string &sDir, const std::string &sName)
{
    if (sDir.empty())
        return sName;
    if (sDir.back() == '/')
        return sDir + sName;
    return sDir + "/" + sName;
}

/* HostLexJoined - see host.h. */
std::string HostLexJoined(const HostLexical &lex)
{
    size_t cch = lex.sFloor.size();
    for (const std::string &sComp : lex.aComp)
        cch += sComp.size() + 1;
    std::string sHost(lex.sFloor);
    sHost.reserve(cch);
    for (const std::string &sComp : lex.aComp) {
        if (!sHost.empty() && sHost.back() != '/')
            sHost += '/';
        sHost += sComp;
    }
    return sHost;
}

/*
 * NextComponent - the component of the path at *pp, its separators skipped,
 * into *ppStart and *pcch (0 at the end), with *pp moved past it.  "." is
 * skipped as an empty one would be.
 */
static void NextComponent(const char **pp, const char **ppStart, size_t *pcch)
{
    const char *p = *pp;
    for (;;) {
        while (IS_SEP(*p))
            p++;
        const char *pStart = p;
        while (*p != '\0' && !IS_SEP(*p))
            p++;
        size_t cch = (size_t)(p - pStart);
        if (cch == 1 && pStart[0] == '.')
            continue;
        *pp = p;
        *ppStart = pStart;
        *pcch = cch;
        return;
    }
}

static bool IsDotDot(const char *pStart, size_t cch)
{
    return cch == 2 && pStart[0] == '.' && pStart[1] == '.';
}

/* Appends the components of pszRest to the path, lexically. */
static void AddComponents(const char *pszRest, HostLexical *pLex)
{
    const char *p = pszRest;
    const char *pStart;
    size_t cch;
    for (NextComponent(&p, &pStart, &cch); cch != 0; NextComponent(&p, &pStart, &cch)) {
        if (IsDotDot(pStart, cch)) {
            if (!pLex->aComp.empty())
                pLex->aComp.pop_back();
            continue;
        }
        pLex->aComp.emplace_back(pStart, cch);
    }
}

/* HostLexRelativeFirst - see host.h. */
bool HostLexRelativeFirst(PCSZ pszPath, std::string *psFirst)
{
    if (pszPath == nullptr || strlen(pszPath) >= CCHMAXPATH || IS_SEP(pszPath[0]) ||
        (isalpha((unsigned char)pszPath[0]) && pszPath[1] == ':'))
        return false;
    const char *p = pszPath;
    const char *pStart;
    size_t cch;
    psFirst->clear();
    for (NextComponent(&p, &pStart, &cch); cch != 0; NextComponent(&p, &pStart, &cch)) {
        if (IsDotDot(pStart, cch))
            return false;
        if (psFirst->empty())
            psFirst->assign(pStart, cch);
    }
    return !psFirst->empty();
}

/*
 * HostLexPath - the lexical half.  The starting folder is, in order: the root
 * of the named or current drive for a path that starts with a separator; the
 * root of x: for "x:name" unless the working directory lies on x:; the
 * working directory (its components below its drive's root, so that ".."
 * may climb back to that root) for any other relative path.  A working
 * directory on no mapped drive is the floor itself.
 */
APIRET HostLexPath(PCSZ pszPath, HostLexical *pLex)
{
    if (pszPath == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (strlen(pszPath) >= CCHMAXPATH)
        return ERROR_FILENAME_EXCED_RANGE;
    if (pszPath[0] == '\0')
        return ERROR_FILE_NOT_FOUND;

    const char *pszRest = pszPath;
    char chDrive = 0;
    if (isalpha((unsigned char)pszPath[0]) && pszPath[1] == ':') {
        chDrive = (char)toupper((unsigned char)pszPath[0]);
        pszRest = pszPath + 2;
        std::string sRoot;
        if (!HostDriveRoot(chDrive, &sRoot))
            return ERROR_INVALID_DRIVE;
        pLex->sFloor = sRoot;
    }

    if (IS_SEP(pszRest[0])) {
        if (chDrive == 0) {
            std::string sCwd, sBelow;
            bool fOnDrive;
            chDrive = HostCurrentDrive(&sCwd, &sBelow, &fOnDrive);
            if (!HostDriveRoot(chDrive, &pLex->sFloor))
                return ERROR_INVALID_DRIVE;
        }
        pLex->fFloorIsRoot = true;
    } else {
        std::string sCwd, sBelow;
        bool fOnDrive;
        char chCurrent = HostCurrentDrive(&sCwd, &sBelow, &fOnDrive);
        if (chDrive != 0 && (!fOnDrive || chCurrent != chDrive)) {
            pLex->fFloorIsRoot = true;              /* x:name, x: not current */
        } else if (fOnDrive) {
            chDrive = chCurrent;
            if (!HostDriveRoot(chDrive, &pLex->sFloor))
                return ERROR_INVALID_DRIVE;
            pLex->fFloorIsRoot = true;
            AddComponents(sBelow.c_str(), pLex);
        } else {
            /* A working directory outside every drive: relative names still
             * land in it, as the host's own tools would put them. */
            pLex->sFloor = sCwd.empty() ? std::string(".") : sCwd;
        }
    }
    pLex->chDrive = chDrive;
    AddComponents(pszRest, pLex);
    return NO_ERROR;
}

/* HostBaseName - see host.h. */
const char *HostBaseName(const std::string &sHost)
{
    size_t iSlash = sHost.rfind('/');
    if (iSlash == std::string::npos)
        return sHost.c_str();
    return sHost.c_str() + iSlash + 1;
}

/*
 * fuzz_path - the host layer's resolution of OS/2 paths, on any text.
 *
 * The working directory is C:\OS2 of the fixture drives.  For every input:
 *  - HostResolvePath gives the same result code as a plain model of the
 *    lexical rules (length limit, drive letter, where the path starts,
 *    "." and ".." with the drive root as the floor), and the host path it
 *    gives is the model's, component by component, up to the case of ASCII
 *    letters (the lookup may find a name in another case);
 *  - that host path is the drive's root or lies below it, with no "." or
 *    ".." left in it, so no path ever leaves its drive by way of "..";
 *  - the calls that take OS/2 paths (stat, path information, a read-only
 *    open, a directory search) survive it, and a search returns only
 *    well-formed entries.
 * The first input byte picks the calls made besides the resolution.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "crt.h"
#include "doscalls.h"
#include "fuzz_drive.h"
#include "host.h"

static const FuzzDrives *g_pDrives;

extern "C" int LLVMFuzzerInitialize(int *pargc, char ***pargv)
{
    g_pDrives = &FuzzSetUpDrives();
    FuzzEnterDriveC(pargc, pargv);
    FuzzSilenceStdout();
    return 0;
}

static bool IsSep(char ch) { return ch == '\\' || ch == '/'; }

static bool IsAsciiLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

struct PathModel {
    APIRET rc = NO_ERROR;
    std::string sRoot;
    std::vector<std::string> aComp;
    char chDrive = 0;
};

/* The lexical rules of OS/2 paths on the fixture drives, where the working
 * directory is C:\OS2 and only C: and D: exist. */
static PathModel ModelPath(const std::string &s)
{
    PathModel m;
    if (s.size() >= CCHMAXPATH) {
        m.rc = ERROR_FILENAME_EXCED_RANGE;
        return m;
    }
    if (s.empty()) {
        m.rc = ERROR_FILE_NOT_FOUND;
        return m;
    }
    size_t iRest = 0;
    char chDrive = 'C';
    bool fNamed = false;
    if (IsAsciiLetter(s[0]) && s.size() >= 2 && s[1] == ':') {
        chDrive = (char)(s[0] & ~0x20);
        if (chDrive != 'C' && chDrive != 'D') {
            m.rc = ERROR_INVALID_DRIVE;
            return m;
        }
        fNamed = true;
        iRest = 2;
    }
    m.chDrive = chDrive;
    m.sRoot = chDrive == 'C' ? g_pDrives->sRootC : g_pDrives->sRootD;
    bool fFromRoot = iRest < s.size() && IsSep(s[iRest]);
    if (!fFromRoot && !(fNamed && chDrive != 'C'))
        m.aComp.push_back("OS2");

    size_t i = iRest;
    while (i < s.size()) {
        while (i < s.size() && IsSep(s[i]))
            i++;
        size_t iStart = i;
        while (i < s.size() && !IsSep(s[i]))
            i++;
        std::string sComp = s.substr(iStart, i - iStart);
        if (sComp.empty() || sComp == ".")
            continue;
        if (sComp == "..") {
            if (!m.aComp.empty())
                m.aComp.pop_back();
            continue;
        }
        m.aComp.push_back(sComp);
    }
    return m;
}

static bool EqualFold(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        char ca = a[i], cb = b[i];
        if (ca >= 'A' && ca <= 'Z')
            ca = (char)(ca | 0x20);
        if (cb >= 'A' && cb <= 'Z')
            cb = (char)(cb | 0x20);
        if (ca != cb)
            return false;
    }
    return true;
}

static void CheckResolution(const std::string &sPath)
{
    PathModel m = ModelPath(sPath);
    HostPath hp;
    APIRET rc = HostResolvePath(sPath.c_str(), &hp);
    if (rc != m.rc)
        abort();
    if (rc != NO_ERROR)
        return;
    if (hp.chDrive != m.chDrive || hp.fDriveRoot != m.aComp.empty())
        abort();

    /* Inside the root: the root itself, or the root and "/" before the rest. */
    const std::string &sHost = hp.sHost;
    if (sHost.compare(0, m.sRoot.size(), m.sRoot) != 0)
        abort();
    if (sHost.size() > m.sRoot.size() && sHost[m.sRoot.size()] != '/')
        abort();

    std::vector<std::string> aHostComp;
    size_t i = m.sRoot.size();
    while (i < sHost.size()) {
        size_t iSlash = sHost.find('/', i + 1);
        if (iSlash == std::string::npos)
            iSlash = sHost.size();
        aHostComp.push_back(sHost.substr(i + 1, iSlash - i - 1));
        i = iSlash;
    }
    if (aHostComp.size() != m.aComp.size())
        abort();
    for (size_t k = 0; k < aHostComp.size(); k++) {
        if (aHostComp[k].empty() || aHostComp[k] == "." || aHostComp[k] == "..")
            abort();
        if (!EqualFold(aHostComp[k], m.aComp[k]))
            abort();
    }
}

static void CheckCalls(const std::string &sPath, uint8_t bWhich)
{
    const char *psz = sPath.c_str();
    if (bWhich & 1) {
        CRTSTAT st;
        CrtStat(psz, &st);
        FILESTATUS3L fs3l;
        DosQueryPathInfo(psz, FIL_STANDARDL, &fs3l, sizeof fs3l);
    }
    if (bWhich & 2) {
        FILE *pf = CrtFopen(psz, (bWhich & 4) ? "rb" : "r");
        if (pf != nullptr) {
            char ab[64];
            while (fread(ab, 1, sizeof ab, pf) == sizeof ab) {
            }
            fclose(pf);
        }
    }
    if (bWhich & 8) {
        FILEFINDBUF3 ffb;
        HDIR hdir = HDIR_CREATE;
        ULONG cFound = 1;
        ULONG flAttr = (bWhich & 16) ? (MUST_HAVE_DIRECTORY | FILE_DIRECTORY)
                                     : (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY);
        APIRET rc = DosFindFirst(psz, &hdir, flAttr, &ffb, sizeof ffb, &cFound, FIL_STANDARD);
        int cEntries = 0;
        while (rc == NO_ERROR && cEntries++ < 64) {
            if (cFound != 1 || ffb.cchName != strnlen(ffb.achName, sizeof ffb.achName))
                abort();
            cFound = 1;
            rc = DosFindNext(hdir, &ffb, sizeof ffb, &cFound);
        }
        if (hdir != HDIR_CREATE)
            DosFindClose(hdir);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    /* An OS/2 path is a C string: it ends at the first NUL. */
    std::string sPath((const char *)data + 1, size - 1);
    sPath.resize(strlen(sPath.c_str()));
    CheckResolution(sPath);
    CheckCalls(sPath, data[0]);
    return 0;
}

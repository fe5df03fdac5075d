/*
 * drives.cpp - drive letters as data: OS2_DRIVE_<L> names the host folder
 * that is the root of drive L:, C: is the host root while OS2_DRIVE_C is
 * unset, and the current drive follows the host's working directory.  A
 * setting that is empty, or that names no folder, is a drive that is not
 * there: a job must not fall back to walking the whole host.
 *
 * The settings are read on every call rather than cached: they are a handful
 * of getenv look-ups, and a program (or a test) that changes them sees the
 * change at once.
 */
#include "host.h"
#include "kitext.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

/*
 * HostDriveRoot - root folder of a drive letter.  An empty setting maps
 * nothing (only an unset OS2_DRIVE_C gives the host root).  Trailing
 * separators are dropped so that joining with "/" gives one separator; a
 * root made only of "/" stays "/".  Whether the folder exists is
 * HostDriveIsFolder's question, asked where an answer depends on it.
 */
bool HostDriveRoot(char chDrive, std::string *psRoot)
{
    if (!isalpha((unsigned char)chDrive))
        return false;
    char chUpper = (char)toupper((unsigned char)chDrive);
    char szName[sizeof(HOST_DRIVE_ENV_PREFIX) + 1];
    snprintf(szName, sizeof szName, "%s%c", HOST_DRIVE_ENV_PREFIX, chUpper);
    const char *pszValue = getenv(szName);
    if (pszValue == nullptr) {
        if (chUpper != HOST_DEFAULT_DRIVE)
            return false;
        pszValue = "/";
    }
    if (*pszValue == '\0')
        return false;
    std::string sRoot(pszValue);
    while (sRoot.size() > 1 && sRoot.back() == '/')
        sRoot.pop_back();
    *psRoot = sRoot;
    return true;
}

/*
 * HostDriveIsFolder - true when sRoot, a root from HostDriveRoot, is a
 * folder (through links), so that the drive exists.  One stat.
 */
bool HostDriveIsFolder(const std::string &sRoot)
{
    struct stat st;
    return stat(sRoot.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/* The working directory, or "" when it cannot be named (removed, too long). */
static std::string WorkingDirectory(void)
{
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        if (getcwd(buf.data(), buf.size()) != nullptr)
            return std::string(buf.data());
        if (errno != ERANGE || buf.size() > (1u << 20))
            return std::string();
        buf.resize(buf.size() * 2);
    }
}

/* True when sDir is sRoot or lies below it; *psBelow gets the rest. */
static bool RootHolds(const std::string &sRoot, const std::string &sDir, std::string *psBelow)
{
    if (sRoot == "/") {
        *psBelow = sDir.substr(1);
        return true;
    }
    if (sDir.compare(0, sRoot.size(), sRoot) != 0)
        return false;
    if (sDir.size() == sRoot.size()) {
        psBelow->clear();
        return true;
    }
    if (sDir[sRoot.size()] != '/')
        return false;
    *psBelow = sDir.substr(sRoot.size() + 1);
    return true;
}

/*
 * HostCurrentDrive - which drive the working directory lies on.  getcwd
 * names the directory without symbolic links, so each root is compared in
 * that form too (realpath); a root that does not exist holds nothing.
 */
char HostCurrentDrive(std::string *psCwd, std::string *psBelow, bool *pfOnDrive)
{
    std::string sCwd = WorkingDirectory();
    *psCwd = sCwd;
    psBelow->clear();
    *pfOnDrive = false;
    if (sCwd.empty())
        return HOST_DEFAULT_DRIVE;

    char chBest = HOST_DEFAULT_DRIVE;
    size_t cchBest = 0;
    for (char ch = 'A'; ch <= 'Z'; ch++) {
        std::string sRoot;
        if (!HostDriveRoot(ch, &sRoot))
            continue;
        char *pszReal = realpath(sRoot.c_str(), nullptr);
        if (pszReal == nullptr)
            continue;
        std::string sReal(pszReal);
        free(pszReal);
        std::string sBelow;
        if (!RootHolds(sReal, sCwd, &sBelow))
            continue;
        if (!*pfOnDrive || sReal.size() > cchBest) {
            chBest = ch;
            cchBest = sReal.size();
            *psBelow = sBelow;
            *pfOnDrive = true;
        }
    }
    return chBest;
}

/*
 * HostBootDrive - OS2_BOOT_DRIVE's letter: "d", "D", "D:" and "D:\" all
 * give 'D'; unset or empty, the default C.  Anything else ("qq", "9",
 * "C:x") names no drive and gives 0, rather than a drive made of its first
 * character: a program would otherwise record a drive nobody named.
 */
char HostBootDrive(void)
{
    const char *pszValue = getenv(HOST_BOOT_DRIVE_ENV);
    if (pszValue == nullptr || pszValue[0] == '\0')
        return HOST_DEFAULT_DRIVE;
    if (!isalpha((unsigned char)pszValue[0]))
        return 0;
    const char *pszRest = pszValue + 1;
    if (*pszRest == ':')
        pszRest++;
    if (pszRest > pszValue + 1 && (*pszRest == '\\' || *pszRest == '/'))
        pszRest++;
    if (*pszRest != '\0')
        return 0;
    return (char)toupper((unsigned char)pszValue[0]);
}

/*
 * KitDriveSetting - see kitext.h.  Asked only after a drive was found
 * missing, so the setting is read again here rather than kept.
 */
ULONG KitDriveSetting(CHAR chDrive, PSZ pszVar, ULONG cbVar)
{
    char chUpper = (char)toupper((unsigned char)chDrive);
    std::string sRoot;

    snprintf(pszVar, cbVar, "%s%c", HOST_DRIVE_ENV_PREFIX, chUpper);
    const char *pszValue = getenv(pszVar);
    if (pszValue == nullptr)
        return KITDRIVE_UNSET;
    if (*pszValue == '\0')
        return KITDRIVE_EMPTY;
    if (!HostDriveRoot(chUpper, &sRoot) || !HostDriveIsFolder(sRoot))
        return KITDRIVE_NO_FOLDER;
    return KITDRIVE_FOLDER;
}

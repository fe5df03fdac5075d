/*
 * kitdata.cpp - the kit's data folder (KitCopyDataFile, kitext.h).
 *
 * The folder is KARVEX_DATA_RELDIR (the build works it out from the install
 * layout, "../share/karvex" for the usual one) taken from the folder that
 * holds the running program, as /proc/self/exe names it.  A file not there
 * is looked for in the program's own folder, as on OS/2: that is where a
 * build tree keeps it, beside the programs it built.
 */
#include "host.h"
#include "kitext.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KARVEX_DATA_RELDIR
#define KARVEX_DATA_RELDIR "../share/karvex"
#endif

/* The folder of the running program, or false when the host will not say. */
static bool ProgramDir(std::string *psDir)
{
    char szExe[PATH_MAX];
    ssize_t cch = readlink("/proc/self/exe", szExe, sizeof szExe - 1);
    if (cch <= 0)
        return false;
    szExe[cch] = '\0';
    char *pSlash = strrchr(szExe, '/');
    if (pSlash == nullptr)
        return false;
    *psDir = pSlash == szExe ? std::string("/") : std::string(szExe, (size_t)(pSlash - szExe));
    return true;
}

APIRET KitCopyDataFile(PCSZ pszName, PCSZ pszTarget, ULONG ulOption)
{
    /* A bare name only: the data folder is no path to wander out of. */
    if (pszName == nullptr || pszName[0] == '\0' || strchr(pszName, '/') != nullptr ||
        strchr(pszName, '\\') != nullptr || strcmp(pszName, "..") == 0)
        return ERROR_FILE_NOT_FOUND;
    std::string sDir;
    if (!ProgramDir(&sDir))
        return ERROR_FILE_NOT_FOUND;

    HostPath src;
    for (PCSZ pszDir : {"/" KARVEX_DATA_RELDIR "/", "/"}) {
        src.sHost = sDir + pszDir + pszName;
        if (stat(src.sHost.c_str(), &src.st) == 0) {
            src.fStat = true;
            break;
        }
    }
    /* Nothing shipped in either place, whatever the reason, is a missing file. */
    if (!src.fStat)
        src.iStatErrno = ENOENT;
    return HostCopyFile(src, pszTarget, ulOption);
}

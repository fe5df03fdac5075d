/*
 * plant_wrap - a link planted in a folder the program has just made, before
 * it writes anything there (linked with --wrap=mkdir and --wrap=mkdirat), as
 * another process of the same user could: the window between the folder's
 * creation and its first file, hit every time without guessing at times.
 *
 * With KARVEX_TEST_PLANT_IN=PREFIX in the environment, the first folder
 * made whose last name starts with PREFIX gets, right after it is made, a
 * link named KARVEX_TEST_PLANT_NAME whose target is KARVEX_TEST_PLANT_TARGET
 * (as written: a path relative to the folder or an absolute one).  Every
 * call is the host's own.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

extern "C" int __real_mkdir(const char *pszPath, mode_t mode);
extern "C" int __real_mkdirat(int fdDir, const char *pszPath, mode_t mode);

namespace {

std::atomic<bool> g_fPlanted(false);

/* Plants the link in pszPath (a folder just made, relative to fdDir). */
void PlantIn(int fdDir, const char *pszPath)
{
    const char *pszPrefix = getenv("KARVEX_TEST_PLANT_IN");
    const char *pszName = getenv("KARVEX_TEST_PLANT_NAME");
    const char *pszTarget = getenv("KARVEX_TEST_PLANT_TARGET");
    if (pszPrefix == nullptr || pszName == nullptr || pszTarget == nullptr)
        return;
    const char *pszBase = strrchr(pszPath, '/');
    pszBase = pszBase != nullptr ? pszBase + 1 : pszPath;
    if (strncmp(pszBase, pszPrefix, strlen(pszPrefix)) != 0 || g_fPlanted.exchange(true))
        return;
    int iErr = errno;
    char szLink[1024];
    snprintf(szLink, sizeof szLink, "%s/%s", pszPath, pszName);
    if (symlinkat(pszTarget, fdDir, szLink) != 0)
        fprintf(stderr, "plant_wrap: %s not planted (%s)\n", szLink, strerror(errno));
    errno = iErr;
}

}  // namespace

extern "C" int __wrap_mkdir(const char *pszPath, mode_t mode)
{
    int iRet = __real_mkdir(pszPath, mode);
    if (iRet == 0)
        PlantIn(AT_FDCWD, pszPath);
    return iRet;
}

extern "C" int __wrap_mkdirat(int fdDir, const char *pszPath, mode_t mode)
{
    int iRet = __real_mkdirat(fdDir, pszPath, mode);
    if (iRet == 0)
        PlantIn(fdDir, pszPath);
    return iRet;
}

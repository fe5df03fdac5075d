/*
 * fsquery.cpp - PathIsFile, PathIsDir, QueryFileSize: one DosQueryPathInfo
 * each, every failure folded into 0 so that no caller handles error codes;
 * and PathNameIs, which asks the file system nothing.
 */
#include <string.h>

#include "doscalls.h"
#include "dosnls.h"
#include "fsquery.h"

/*
 * PathIsFile - 1 when pszPath exists and is not a directory (hidden, system
 * and read-only files count as files), else 0.  A null path gives 0 without
 * asking the system.
 */
int PathIsFile(PCSZ pszPath)
{
    FILESTATUS3 fs;

    if (pszPath == NULL)
        return 0;
    if (DosQueryPathInfo(pszPath, FIL_STANDARD, &fs, sizeof(fs)) != NO_ERROR)
        return 0;
    return (fs.attrFile & FILE_DIRECTORY) ? 0 : 1;
}

/*
 * PathIsDir - 1 when pszPath exists and is a directory, else 0.
 */
int PathIsDir(PCSZ pszPath)
{
    FILESTATUS3 fs;

    if (DosQueryPathInfo(pszPath, FIL_STANDARD, &fs, sizeof(fs)) != NO_ERROR)
        return 0;
    return (fs.attrFile & FILE_DIRECTORY) ? 1 : 0;
}

/*
 * QueryFileSize - the data size of the file pszPath in bytes; 0 for a
 * directory or a path that cannot be queried (so an empty file and a failure
 * look alike).  Asks at level FIL_STANDARDL: the 32-bit size of FIL_STANDARD
 * would misreport files of 2 GiB and more.
 */
LONGLONG QueryFileSize(PCSZ pszPath)
{
    FILESTATUS3L fs;

    if (DosQueryPathInfo(pszPath, FIL_STANDARDL, &fs, sizeof(fs)) != NO_ERROR)
        return 0;
    if (fs.attrFile & FILE_DIRECTORY)
        return 0;
    return fs.cbFile;
}

/*
 * PathNameIs - see fsquery.h.  Folding keeps a name's length, so names of
 * two lengths differ without a fold: the walk asks this of every file it
 * records, and nearly every name differs in length.  Both are folded in
 * CCHMAXPATH copies; a name too long for one is no name of the kit's.
 */
int PathNameIs(PCSZ pszPath, PCSZ pszName)
{
    CHAR   szLast[CCHMAXPATH];
    CHAR   szWanted[CCHMAXPATH];
    PCSZ   pszEnd = pszPath + strlen(pszPath);
    PCSZ   pszLast;
    size_t cch;

    /* From the end back to the last separator: a walk's paths are long
     * and their last names short. */
    for (pszLast = pszEnd; pszLast != pszPath; pszLast--)
        if (pszLast[-1] == '\\' || pszLast[-1] == '/' || pszLast[-1] == ':')
            break;
    cch = (size_t)(pszEnd - pszLast);
    if (cch != strlen(pszName) || cch >= sizeof(szLast))
        return 0;
    memcpy(szLast, pszLast, cch + 1);
    memcpy(szWanted, pszName, cch + 1);
    DosMapCase((ULONG)cch, NULL, szLast);
    DosMapCase((ULONG)cch, NULL, szWanted);
    return strcmp(szLast, szWanted) == 0;
}

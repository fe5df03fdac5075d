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
 * PathLastName - see fsquery.h.  From the end back to the last separator:
 * a walk's paths are long and their last names short.
 */
size_t PathLastName(PCSZ pszPath, size_t cchPath)
{
    size_t ib;

    for (ib = cchPath; ib > 0; ib--)
        if (pszPath[ib - 1] == '\\' || pszPath[ib - 1] == '/' || pszPath[ib - 1] == ':')
            break;
    return ib;
}

/*
 * PathLastNameIs - see fsquery.h.  Folding keeps a name's length, so names
 * of two lengths differ without a fold: the walk asks this of every file
 * it records, and nearly every name differs in length.  Both are folded in
 * CCHMAXPATH copies; a name too long for one is no name of the kit's.
 */
int PathLastNameIs(const CHAR *pchLast, size_t cchLast, PCSZ pszName)
{
    CHAR szLast[CCHMAXPATH];
    CHAR szWanted[CCHMAXPATH];

    if (cchLast != strlen(pszName) || cchLast >= sizeof(szLast))
        return 0;
    memcpy(szLast, pchLast, cchLast);
    szLast[cchLast] = '\0';
    memcpy(szWanted, pszName, cchLast + 1);
    DosMapCase((ULONG)cchLast, NULL, szLast);
    DosMapCase((ULONG)cchLast, NULL, szWanted);
    return strcmp(szLast, szWanted) == 0;
}

/* PathNameIs - see fsquery.h. */
int PathNameIs(PCSZ pszPath, PCSZ pszName)
{
    size_t cchPath = strlen(pszPath);
    size_t ibLast = PathLastName(pszPath, cchPath);

    return PathLastNameIs(pszPath + ibLast, cchPath - ibLast, pszName);
}

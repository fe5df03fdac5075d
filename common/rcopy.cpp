/*
 * rcopy.cpp - RCopy, the directory tree walker of both programs.
 *
 * Each level runs two searches on the process's one system search handle:
 * first its subdirectories, which it only notes in a pending list, then,
 * after walking each of them, its own files.  Since a level closes its
 * directory search before the first descent and opens its file search after
 * the last, no two searches are ever open at once, which is what lets every
 * level use HDIR_SYSTEM; for the same reason all levels share one entry
 * buffer.  A frame holds only the two path ends, the list pointers and the
 * search bookkeeping, so a thread with a 32 KiB stack walks the deepest tree
 * that 260-byte paths allow (about 128 levels).
 */
/* Record allocations are asserted in every build: the walk must never go on
 * without its record, and the message has to name the expression, this
 * module and the line. */
#undef NDEBUG
#include <assert.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cptext.h"
#include "crt.h"
#include "doscalls.h"
#include "fsquery.h"
#include "log.h"
#include "rcopy.h"

/* The length given with the entry buffer: the fixed part of FILEFINDBUF3,
 * the longest name and its terminator, room for exactly one entry. */
#define RCOPY_FINDBUF_SIZE  286
static_assert(sizeof(FILEFINDBUF3) >= RCOPY_FINDBUF_SIZE, "the entry buffer holds what is passed");

#define RCOPY_DIR_ATTRS     (MUST_HAVE_DIRECTORY | FILE_DIRECTORY)
#define RCOPY_FILE_ATTRS    (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM)

static RCOPYVARIANT varWalk = {NULL, NULL, FALSE, FALSE};

/*
 * RCopySetVariant - the program's per-file action, directory filter and
 * console lines for every later walk; a null pointer leaves a walk that
 * visits every file and calls nothing.
 */
void RCopySetVariant(const RCOPYVARIANT *pVariant)
{
    static const RCOPYVARIANT varNone = {NULL, NULL, FALSE, FALSE};

    varWalk = pVariant != NULL ? *pVariant : varNone;
}

/*
 * RCopyFits - 1 when an entry name of cchName characters, followed by
 * cchSourceMore characters on the source side (2 for "/" and "*" after a
 * subdirectory, 0 for a file) and cchTargetMore on the target side, still
 * fits both CCHMAXPATH buffers with their terminators.
 */
static int RCopyFits(size_t cchSource, size_t cchTarget, size_t cchName,
                     size_t cchSourceMore, size_t cchTargetMore)
{
    return cchSource + cchName + cchSourceMore < CCHMAXPATH &&
           cchTarget + cchName + cchTargetMore < CCHMAXPATH;
}

/*
 * RCopyNewRecord - a pending-list record for the subdirectory whose paths
 * (ending in "/") are in the two buffers, linked after pDirList, or as the
 * list's first record when pDirList is null.  Returns the new record; a
 * failed allocation stops the program.
 */
static PDIRLIST RCopyNewRecord(PDIRLIST pDirList, PCSZ szSource, PCSZ szTarget)
{
    PDIRLIST pRecord;

    if (pDirList == NULL) {
        pDirList = (PDIRLIST)malloc(sizeof(DIRLIST));
        assert(pDirList != NULL);
        pRecord = pDirList;
    } else {
        pDirList->next = (PDIRLIST)malloc(sizeof(DIRLIST));
        assert(pDirList->next != NULL);
        pRecord = pDirList->next;
    }
    pRecord->next = NULL;
    snprintf(pRecord->szSource, sizeof(pRecord->szSource), "%s", szSource);
    snprintf(pRecord->szTarget, sizeof(pRecord->szTarget), "%s", szTarget);
    return pRecord;
}

/*
 * RCopyNoteSearch - logs, once per directory, that a search of the
 * directory (the first cchDir characters of pszPattern) failed with rc,
 * unless rc is NO_ERROR or ERROR_NO_MORE_FILES.  Such a directory yields no
 * entries, so whatever it holds is missing from the walk: a folder that may
 * not be read, or one removed while the walk ran.  The pass's own "stopped"
 * line is below the log threshold, so without this nothing would say so.
 * Only directories the walk found itself are noted: the root is the
 * caller's, who may expect it to be missing (a system without a desktop).
 */
static void RCopyNoteSearch(PCSZ pszPattern, size_t cchDir, APIRET rc, BOOL *pfTold)
{
    if (rc == NO_ERROR || rc == ERROR_NO_MORE_FILES || *pfTold)
        return;
    LogMsg(1, "Cannot search %.*s (rc %u)", (int)cchDir, pszPattern, (unsigned)rc);
    *pfTold = TRUE;
}

/*
 * RCopyWalk - RCopy for one directory, with the walk's shared entry
 * buffer.  szSource and szTarget are CCHMAXPATH buffers that are extended in
 * place and put back to their entry length before the return.  fNested is
 * FALSE for the caller's root, TRUE for every directory found below it.
 */
static int RCopyWalk(PSZ szSource, PSZ szTarget, PFILEFINDBUF3 pffb, BOOL fNested)
{
    size_t   cchSource = strnlen(szSource, CCHMAXPATH);
    size_t   cchTarget = strnlen(szTarget, CCHMAXPATH);
    size_t   cchName;
    PDIRLIST pHead = NULL;
    PDIRLIST pDirList = NULL;
    PDIRLIST pRecord;
    HDIR     hdir;
    ULONG    cFound;
    APIRET   rc;
    BOOL     fSearchTold = FALSE;       /* its cannot-search line is out */
    int      iStatus = 0;

    if (!RCopyFits(cchSource, cchTarget, 0, 1, 0)) {
        LogMsg(0, "Path too long, skipped: %.*s", (int)cchSource, szSource);
        return 0;
    }

    /* Directory pass: note the subdirectories, walk nothing yet. */
    szSource[cchSource] = '*';
    szSource[cchSource + 1] = '\0';
    hdir = HDIR_SYSTEM;
    cFound = 1;
    rc = DosFindFirst(szSource, &hdir, RCOPY_DIR_ATTRS, pffb, RCOPY_FINDBUF_SIZE, &cFound,
                      FIL_STANDARD);
    if (fNested)
        RCopyNoteSearch(szSource, cchSource, rc, &fSearchTold);
    while (rc == NO_ERROR) {
        if (varWalk.fTraceDirs)
            printf("Found directory: %s\n", pffb->achName);
        if (strcmp(pffb->achName, ".") != 0 && strcmp(pffb->achName, "..") != 0 &&
            (pffb->attrFile & FILE_DIRECTORY)) {
            LogMsg(3, "Found: %s\tattr: %#x", pffb->achName, pffb->attrFile);
            cchName = strnlen(pffb->achName, CCHMAXPATHCOMP);
            if (!RCopyFits(cchSource, cchTarget, cchName, 2, 1)) {
                LogMsg(0, "Path too long, skipped: %.*s%s", (int)cchSource, szSource,
                       pffb->achName);
            } else {
                snprintf(szSource + cchSource, CCHMAXPATH - cchSource, "%s", pffb->achName);
                snprintf(szTarget + cchTarget, CCHMAXPATH - cchTarget, "%s", pffb->achName);
                if (varWalk.pfnDirFilter == NULL || varWalk.pfnDirFilter(szSource) == 0) {
                    snprintf(szSource + cchSource + cchName, CCHMAXPATH - cchSource - cchName, "/");
                    snprintf(szTarget + cchTarget + cchName, CCHMAXPATH - cchTarget - cchName, "/");
                    pDirList = RCopyNewRecord(pDirList, szSource, szTarget);
                    if (pHead == NULL)
                        pHead = pDirList;
                }
            }
        }
        cFound = 1;
        rc = DosFindNext(hdir, pffb, RCOPY_FINDBUF_SIZE, &cFound);
    }
    DosFindClose(hdir);
    LogMsg(2, "Subdirectory search stopped with rc %u", rc);

    /* Descent pass: the cursor runs one record ahead of the one handled,
     * so that the handled one can be freed. */
    pDirList = pHead;
    while (pDirList != NULL) {
        pRecord = pDirList;
        pDirList = pDirList->next;
        if (CheckTargetDir(pRecord->szTarget) != 0) {
            iStatus = -1;
            LogMsg(0, "Cannot copy %s", pRecord->szSource);
        } else {
            RCopyWalk(pRecord->szSource, pRecord->szTarget, pffb, TRUE);
        }
        free(pRecord);
    }

    /* File pass. */
    szSource[cchSource] = '*';
    szSource[cchSource + 1] = '\0';
    hdir = HDIR_SYSTEM;
    cFound = 1;
    rc = DosFindFirst(szSource, &hdir, RCOPY_FILE_ATTRS, pffb, RCOPY_FINDBUF_SIZE, &cFound,
                      FIL_STANDARD);
    if (fNested)
        RCopyNoteSearch(szSource, cchSource, rc, &fSearchTold);
    while (rc == NO_ERROR) {
        if (!(pffb->attrFile & FILE_DIRECTORY)) {
            LogMsg(3, "Found: %s\tattr: %#x", pffb->achName, pffb->attrFile);
            cchName = strnlen(pffb->achName, CCHMAXPATHCOMP);
            if (!RCopyFits(cchSource, cchTarget, cchName, 0, 0)) {
                LogMsg(0, "Path too long, skipped: %.*s%s", (int)cchSource, szSource,
                       pffb->achName);
            } else {
                snprintf(szSource + cchSource, CCHMAXPATH - cchSource, "%s", pffb->achName);
                snprintf(szTarget + cchTarget, CCHMAXPATH - cchTarget, "%s", pffb->achName);
                if (varWalk.pfnFileAction != NULL) {
                    USHORT usStatus = varWalk.pfnFileAction(szSource, szTarget);
                    if (usStatus != 0)
                        iStatus = usStatus;
                }
            }
        }
        cFound = 1;
        rc = DosFindNext(hdir, pffb, RCOPY_FINDBUF_SIZE, &cFound);
    }
    DosFindClose(hdir);
    LogMsg(2, "File search stopped with rc %u", rc);

    szSource[cchSource] = '\0';
    szTarget[cchTarget] = '\0';
    return iStatus;
}

/*
 * RCopy - walks the directory szSource (ending in "\" or "/") depth-first:
 * the trees of its subdirectories in search order, each after its target
 * passed CheckTargetDir, then its own files, each handed to the per-file
 * action with its parallel target path.  Hidden and system directories are
 * not entered; hidden and system files are visited.  Both buffers hold
 * CCHMAXPATH bytes and come back as they were.  Returns 0, or the last
 * nonzero status of this level (-1 for a failed target check, or the
 * action's result); deeper levels' statuses are not passed up.  An entry
 * whose path would not fit the buffers is skipped with a level-0 log line.
 */
int RCopy(PSZ szSource, PSZ szTarget)
{
    FILEFINDBUF3 ffb;

    return RCopyWalk(szSource, szTarget, &ffb, FALSE);
}

/*
 * CheckTargetDir - 0 when the walk may descend to the target szPath (a
 * directory, or nothing there at all), -1 when something other than a
 * directory is there.  A trailing "/" is dropped before the test unless it
 * follows a drive's colon; a trailing backslash stays.  The agent's variant
 * prints the missing-target line for a target that is not there; nothing
 * is created.
 */
int CheckTargetDir(PCSZ szPath)
{
    CHAR    szDir[CCHMAXPATH];
    CRTSTAT st;
    size_t  cch;

    snprintf(szDir, sizeof(szDir), "%s", szPath);
    cch = strlen(szDir);
    if (cch >= 2 && szDir[cch - 1] == '/' && szDir[cch - 2] != ':')
        szDir[cch - 1] = '\0';

    if (CrtStat(szDir, &st) != 0) {
        if (varWalk.fShowMissingTarget)
            printf(CPTEXT_MISSING_TARGET, szDir);
        return 0;
    }
    if (!PathIsDir(szDir)) {
        LogMsg(1, "stat(%s) - no directory", szDir);
        return -1;
    }
    return 0;
}

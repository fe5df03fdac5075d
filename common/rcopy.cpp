/*
 * rcopy.cpp - RCopy, the directory tree walker of both programs.
 *
 * Each level runs two searches on the process's one system search handle:
 * first its subdirectories, which it only notes in a pending list, then,
 * after walking each of them, its own files.  Since a level closes its
 * directory search before the first descent and opens its file search after
 * the last, no two searches are ever open at once, which is what lets every
 * level use HDIR_SYSTEM; for the same reason all levels share one entry
 * buffer, which each search fills with a run of entries (RCOPY_FIND_BUFFER)
 * that its pass then reads one by one.  Listing a directory (the search, in
 * the layer's order, with each entry's type, and a folder's attributes) is a
 * step of its own, RCopyListFirst and RCopyListNext, apart from what each
 * pass does with an entry.
 * A frame holds only the level's bookkeeping and the list pointers, so a
 * caller's thread with a stack of tens of KiB walks the deepest tree that
 * 260-byte paths allow (about 128 levels); the caller sizes that stack.
 */
/* Record allocations are asserted in every build: the walk must never go on
 * without its record, and the message has to name the expression, this
 * module and the line. */
#undef NDEBUG
#include <assert.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "console.h"
#include "cptext.h"
#include "crt.h"
#include "doscalls.h"
#include "kitext.h"
#include "kittune.h"
#include "log.h"
#include "rcopy.h"

/* The length given with a one-entry buffer (the root's search, and the
 * walk's when its run buffer cannot be had): the fixed part of
 * FILEFINDBUF3, the longest name and its terminator. */
#define RCOPY_FINDBUF_SIZE  286
static_assert(sizeof(FILEFINDBUF3) >= RCOPY_FINDBUF_SIZE, "the entry buffer holds what is passed");
static_assert(RCOPY_FIND_BUFFER >= RCOPY_FINDBUF_SIZE, "the run buffer holds the longest entry");

/* The entries asked of each search: as many as the run buffer could hold,
 * so that its room alone bounds a run. */
#define RCOPY_FIND_COUNT    (RCOPY_FIND_BUFFER / (offsetof(FILEFINDBUF3, achName) + 2))

/* The directory pass lists hidden and system folders too, only to name
 * them as left out: the walk does not enter them, and the one listing
 * already sees them, so naming them costs no second read of the folder. */
#define RCOPY_DIR_ATTRS     (MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM)
#define RCOPY_FILE_ATTRS    (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM)

static RCOPYVARIANT varWalk = {NULL, NULL, FALSE, FALSE, NULL};

/*
 * RCopySetVariant - the program's per-file action, directory filter and
 * console lines for every later walk; a null pointer leaves a walk that
 * visits every file and calls nothing.
 */
void RCopySetVariant(const RCOPYVARIANT *pVariant)
{
    static const RCOPYVARIANT varNone = {NULL, NULL, FALSE, FALSE, NULL};

    varWalk = pVariant != NULL ? *pVariant : varNone;
}

/*
 * RCopyFits - 1 when an entry name of cchName characters, followed by
 * cchSourceMore characters on the source side (2 for "/" and "*" after a
 * subdirectory, 0 for a file) and cchTargetMore on the target side, still
 * fits both CCHMAXPATH buffers with their terminators.  The one statement
 * of what fits the walk, for its own paths and for the folders listed
 * ahead of it (RCopyAheadFits).
 */
static int RCopyFits(size_t cchSource, size_t cchTarget, size_t cchName,
                     size_t cchSourceMore, size_t cchTargetMore)
{
    return cchSource + cchName + cchSourceMore < CCHMAXPATH &&
           cchTarget + cchName + cchTargetMore < CCHMAXPATH;
}

/*
 * RCopyEnters - 1 when the walk enters a folder whose entry carries
 * flAttr: one neither hidden nor system (asked of folders alone).  Such a folder is passed over
 * unless the variant's pfnTakeHidden takes it (RCopyPassOver), which the
 * search-ahead does not ask: a folder taken so is searched where the walk
 * reaches it.
 */
static int RCopyEnters(ULONG flAttr)
{
    return (flAttr & (FILE_HIDDEN | FILE_SYSTEM)) == 0;
}

/* The search-ahead's questions, in the walker's terms: a subfolder of the
 * folder whose source path is cchFolder characters is searched with its
 * name, "/" and "*" at that path's end (RCopyNoteSubdir).  The target side
 * is not known there; a folder whose target alone would not fit is listed
 * ahead all the same, and left behind when the walk passes it by. */
static BOOL RCopyAheadEnters(ULONG flAttr)
{
    return RCopyEnters(flAttr) ? TRUE : FALSE;
}

static BOOL RCopyAheadFits(ULONG cchFolder, ULONG cchName)
{
    return RCopyFits(cchFolder, 0, (size_t)cchName + 1, 1, 0) ? TRUE : FALSE;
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
    CHAR szWhy[32];

    if (rc == NO_ERROR || rc == ERROR_NO_MORE_FILES || *pfTold)
        return;
    snprintf(szWhy, sizeof(szWhy), "cannot search it, rc %u", (unsigned)rc);
    LogLeftOut(szWhy, pszPattern, cchDir, NULL);
    *pfTold = TRUE;
}

/*
 * RCOPYFIND - the walk's one entry buffer, shared by every level: its
 * bytes, their count and the entries each search asks for, and the pass
 * reading it (only one is ever open): its entry and the entries of the run
 * from that one on.  Kept here, not in each level, since a level's frame
 * is paid once a level of the deepest tree.
 */
typedef struct _RCOPYFIND {
    PBYTE         pbBuf;
    ULONG         cbBuf;
    ULONG         cAsk;
    PFILEFINDBUF3 pffb;             /* the pass's entry */
    ULONG         cLeft;            /* entries of the run from pffb on */
} RCOPYFIND;

/*
 * RCOPYLEVEL - one directory's walk: its two paths in their CCHMAXPATH
 * buffers with the lengths they had on entry (every entry name is written
 * at those ends), the walk's shared entry buffer, and whether the
 * directory's cannot-search line is out.
 */
typedef struct _RCOPYLEVEL {
    PSZ           szSource;
    PSZ           szTarget;
    size_t        cchSource;
    size_t        cchTarget;
    RCOPYFIND    *pFind;
    BOOL          fNested;          /* FALSE for the caller's root */
    BOOL          fSearchTold;
} RCOPYLEVEL;

/*
 * RCopyNoteMounts - a left-out line for each folder the search just made
 * did not list because another file system (or a bind mount) lies on it:
 * a drive is one file system, and the walk must not say nothing of what it
 * did not enter.
 */
static void RCopyNoteMounts(const RCOPYLEVEL *pLevel)
{
    CHAR szName[CCHMAXPATHCOMP];

    while (KitFindMountLeftOut(szName, sizeof(szName)) == NO_ERROR)
        LogLeftOut("another file system", pLevel->szSource, pLevel->cchSource, szName);
}

/*
 * RCopyTakeRun - the pass reads the run of cFound entries the search just
 * put in the entry buffer, from its first; a search that says it found
 * none has ended.
 */
static APIRET RCopyTakeRun(RCOPYFIND *pFind, APIRET rc, ULONG cFound)
{
    pFind->pffb = (PFILEFINDBUF3)pFind->pbBuf;
    pFind->cLeft = rc == NO_ERROR ? cFound : 0;
    if (rc == NO_ERROR && cFound == 0)
        rc = ERROR_NO_MORE_FILES;
    return rc;
}

/*
 * RCopyListFirst - the listing step of a pass: opens the search of the
 * level's directory for the entries flAttribute admits (the layer hands
 * them sorted, with their type, a file by its name alone while the walk
 * lists so) and fetches the first run of them into the entry buffer.
 * Writes the "*" pattern at the source end; the caller made sure it fits.
 * Returns the search's code; *phdir is its handle.
 */
static APIRET RCopyListFirst(RCOPYLEVEL *pLevel, ULONG flAttribute, PHDIR phdir)
{
    RCOPYFIND *pFind = pLevel->pFind;
    ULONG      cFound = pFind->cAsk;
    APIRET     rc;

    pLevel->szSource[pLevel->cchSource] = '*';
    pLevel->szSource[pLevel->cchSource + 1] = '\0';
    *phdir = HDIR_SYSTEM;
    rc = DosFindFirst(pLevel->szSource, phdir, flAttribute, pFind->pbBuf, pFind->cbBuf,
                      &cFound, FIL_STANDARD);
    rc = RCopyTakeRun(pFind, rc, cFound);
    if (pLevel->fNested)
        RCopyNoteSearch(pLevel->szSource, pLevel->cchSource, rc, &pLevel->fSearchTold);
    RCopyNoteMounts(pLevel);
    return rc;
}

/*
 * RCopyListNext - the listing's next entry: the next of the run in the
 * entry buffer (oNextEntryOffset on from the last one), or the first of the
 * next run the search hands out.
 */
static APIRET RCopyListNext(RCOPYLEVEL *pLevel, HDIR hdir)
{
    RCOPYFIND *pFind = pLevel->pFind;
    ULONG      oNext = pFind->pffb->oNextEntryOffset;
    size_t     ibNext = (size_t)((PBYTE)pFind->pffb - pFind->pbBuf) + oNext;
    ULONG      cFound = pFind->cAsk;
    APIRET     rc;

    if (pFind->cLeft > 1 && oNext != 0 &&
        ibNext + offsetof(FILEFINDBUF3, achName) < pFind->cbBuf) {
        pFind->pffb = (PFILEFINDBUF3)(pFind->pbBuf + ibNext);
        pFind->cLeft--;
        return NO_ERROR;
    }
    rc = DosFindNext(hdir, pFind->pbBuf, pFind->cbBuf, &cFound);
    return RCopyTakeRun(pFind, rc, cFound);
}

/*
 * RCopyListEnd - closes the listing and logs the pass's "stopped" line
 * (pszPass "Subdirectory" or "File") with the code that ended it.
 */
static void RCopyListEnd(HDIR hdir, APIRET rc, PCSZ pszPass)
{
    DosFindClose(hdir);
    LogMsg(2, "%s search stopped with rc %u", pszPass, (unsigned)rc);
}

/*
 * RCopyPutPath - the cchName bytes at pchName and then "/" when fSlash, and
 * the terminator, at pszPath's end cchPath; the caller made sure they fit
 * its CCHMAXPATH bytes.  A name alone goes with the terminator the entry
 * holds after it, in one copy.
 */
static void RCopyPutPath(PSZ pszPath, size_t cchPath, const CHAR *pchName, size_t cchName,
                         BOOL fSlash)
{
    if (!fSlash) {
        memcpy(pszPath + cchPath, pchName, cchName + 1);
        return;
    }
    memcpy(pszPath + cchPath, pchName, cchName);
    cchPath += cchName;
    pszPath[cchPath++] = '/';
    pszPath[cchPath] = '\0';
}

/*
 * RCopyPutName - writes the entry's name (the search gives its length) and
 * then "/" when fSlash at both path ends, when that leaves room for
 * cchSourceMore more characters on the source side (the "*" pattern of a
 * deeper level); 0, with nothing written, when it would not fit the
 * CCHMAXPATH buffers.  Both are copies of known lengths: the walk writes
 * the name of every file of the drive.
 */
static int RCopyPutName(RCOPYLEVEL *pLevel, BOOL fSlash, size_t cchSourceMore)
{
    const FILEFINDBUF3 *pffb = pLevel->pFind->pffb;
    const CHAR *pchName = pffb->achName;
    size_t      cchName = pffb->cchName;

    if (!RCopyFits(pLevel->cchSource, pLevel->cchTarget, cchName + (fSlash ? 1 : 0),
                   cchSourceMore, 0))
        return 0;
    RCopyPutPath(pLevel->szSource, pLevel->cchSource, pchName, cchName, fSlash);
    RCopyPutPath(pLevel->szTarget, pLevel->cchTarget, pchName, cchName, fSlash);
    return 1;
}

/* RCopyTooLong - the left-out line for an entry whose path would not fit. */
static void RCopyTooLong(const RCOPYLEVEL *pLevel, PCSZ pszName)
{
    LogLeftOut("path too long", pLevel->szSource, pLevel->cchSource, pszName);
}

/*
 * RCopyPassOver - 1 when the entry in the entry buffer is a hidden or
 * system folder, which the walk does not enter; it is then named in a
 * left-out line and nothing else is said of it: no trace line, as a search
 * without those bits in its mask would never have returned it.  "." and
 * ".." are never passed over, nor a folder the variant's pfnTakeHidden
 * takes (asked with the folder's source path, as the filter is).
 */
static int RCopyPassOver(RCOPYLEVEL *pLevel)
{
    PCSZ  pszName = pLevel->pFind->pffb->achName;
    ULONG flAttr = pLevel->pFind->pffb->attrFile;
    PCSZ  pszWhy;

    if (RCopyEnters(flAttr) || strcmp(pszName, ".") == 0 || strcmp(pszName, "..") == 0)
        return 0;
    if (varWalk.pfnTakeHidden != NULL && RCopyPutName(pLevel, FALSE, 0) &&
        varWalk.pfnTakeHidden(pLevel->szSource) != 0)
        return 0;
    if ((flAttr & FILE_HIDDEN) && (flAttr & FILE_SYSTEM))
        pszWhy = "a hidden system folder";
    else if (flAttr & FILE_HIDDEN)
        pszWhy = "a hidden folder";
    else
        pszWhy = "a system folder";
    LogLeftOut(pszWhy, pLevel->szSource, pLevel->cchSource, pszName);
    return 1;
}

/*
 * RCopyNoteSubdir - the directory pass for the entry in the entry buffer:
 * a hidden or system folder is named and passed over (RCopyPassOver);
 * otherwise the agent's trace line, then, for a subdirectory other than "."
 * and "..", the directory filter on its source path, and a pending record
 * after *ppTail (and in *ppHead when the list was empty).  A subdirectory
 * the filter drops gets only the lines the filter gives; one whose paths
 * with "/" and a deeper "*" would not fit is skipped with the too-long line.
 */
static void RCopyNoteSubdir(RCOPYLEVEL *pLevel, PDIRLIST *ppHead, PDIRLIST *ppTail)
{
    PCSZ  pszName = pLevel->pFind->pffb->achName;
    ULONG flAttr = pLevel->pFind->pffb->attrFile;

    if (RCopyPassOver(pLevel))
        return;
    if (varWalk.fTraceDirs)
        ConsolePrintName("Found directory: %s\n", pszName);
    if (strcmp(pszName, ".") == 0 || strcmp(pszName, "..") == 0 ||
        !(flAttr & FILE_DIRECTORY))
        return;
    LogMsg(3, "Found: %s\tattr: %#x", pszName, flAttr);
    if (varWalk.pfnDirFilter != NULL && RCopyPutName(pLevel, FALSE, 0) &&
        varWalk.pfnDirFilter(pLevel->szSource) != 0)
        return;
    if (!RCopyPutName(pLevel, TRUE, 1)) {
        RCopyTooLong(pLevel, pszName);
        return;
    }
    *ppTail = RCopyNewRecord(*ppTail, pLevel->szSource, pLevel->szTarget);
    if (*ppHead == NULL)
        *ppHead = *ppTail;
}

/*
 * RCopyVisitFile - the file pass for the entry in the entry buffer: a file
 * gets its name at both ends and is handed to the per-file action, whose
 * nonzero result becomes *piStatus.  A file whose path would not fit is
 * skipped with the too-long line.
 */
static void RCopyVisitFile(RCOPYLEVEL *pLevel, int *piStatus)
{
    PCSZ   pszName = pLevel->pFind->pffb->achName;
    ULONG  flAttr = pLevel->pFind->pffb->attrFile;
    USHORT usStatus;

    if (flAttr & FILE_DIRECTORY)
        return;
    LogMsg(3, "Found: %s\tattr: %#x", pszName, flAttr);
    if (!RCopyPutName(pLevel, FALSE, 0)) {
        RCopyTooLong(pLevel, pszName);
        return;
    }
    if (varWalk.pfnFileAction == NULL)
        return;
    usStatus = varWalk.pfnFileAction(pLevel->szSource, pLevel->szTarget);
    if (usStatus != 0)
        *piStatus = usStatus;
}

/*
 * RCopyWalk - RCopy for one directory, with the walk's shared entry
 * buffer pFind: the directory pass notes the subdirectories, each is then
 * walked in turn, and the file pass visits the directory's own files.  A target
 * that is no directory fails the check (status -1, the check's own log
 * line), but the subtree is walked all the same: the target tree is never
 * written, so nothing at the target may cost the walk a subtree.
 * szSource and szTarget are CCHMAXPATH buffers, put back to their entry
 * length before the return.  fNested is FALSE for the caller's root.
 */
static int RCopyWalk(PSZ szSource, PSZ szTarget, RCOPYFIND *pFind, BOOL fNested)
{
    RCOPYLEVEL level = {szSource, szTarget, strnlen(szSource, CCHMAXPATH),
                        strnlen(szTarget, CCHMAXPATH), pFind, fNested, FALSE};
    PDIRLIST   pHead = NULL;
    PDIRLIST   pDirList = NULL;
    PDIRLIST   pRecord;
    HDIR       hdir;
    APIRET     rc;
    int        iStatus = 0;

    if (!RCopyFits(level.cchSource, level.cchTarget, 0, 1, 0)) {
        RCopyTooLong(&level, "");
        return 0;
    }

    for (rc = RCopyListFirst(&level, RCOPY_DIR_ATTRS, &hdir); rc == NO_ERROR;
         rc = RCopyListNext(&level, hdir))
        RCopyNoteSubdir(&level, &pHead, &pDirList);
    RCopyListEnd(hdir, rc, "Subdirectory");

    /* The cursor runs one record ahead of the one handled, so that the
     * handled one can be freed. */
    pDirList = pHead;
    while (pDirList != NULL) {
        pRecord = pDirList;
        pDirList = pDirList->next;
        if (CheckTargetDir(pRecord->szTarget) != 0)
            iStatus = -1;
        RCopyWalk(pRecord->szSource, pRecord->szTarget, pFind, TRUE);
        free(pRecord);
    }

    for (rc = RCopyListFirst(&level, RCOPY_FILE_ATTRS, &hdir); rc == NO_ERROR;
         rc = RCopyListNext(&level, hdir))
        RCopyVisitFile(&level, &iStatus);
    RCopyListEnd(hdir, rc, "File");

    szSource[level.cchSource] = '\0';
    szTarget[level.cchTarget] = '\0';
    return iStatus;
}

/*
 * RCopy - walks the directory szSource (ending in "\" or "/") depth-first:
 * the trees of its subdirectories in search order, each after its target
 * was checked with CheckTargetDir, then its own files, each handed to the per-file
 * action with its parallel target path.  Hidden and system directories are
 * not entered, each named in a left-out line; hidden and system files are
 * visited.  Both buffers hold
 * CCHMAXPATH bytes and come back as they were.  Returns 0, or the last
 * nonzero status of this level (-1 for a failed target check, whose subtree
 * is still walked, or the action's result); deeper levels' statuses are
 * not passed up.  An entry whose path would not fit the buffers is skipped
 * with a level-0 log line.  While it walks, the calling thread's searches
 * list files by name (KitFindFilesByName, unless the level-3 trace is
 * written), the per-file action's own searches too; afterwards the thread
 * lists as it did before.
 */
int RCopy(PSZ szSource, PSZ szTarget)
{
    FILEFINDBUF3 ffb;
    RCOPYFIND    find = {(PBYTE)malloc(RCOPY_FIND_BUFFER), RCOPY_FIND_BUFFER, RCOPY_FIND_COUNT,
                         NULL, 0};
    BOOL         fByNameWas = FALSE;
    BOOL         fByName;
    int          iStatus;

    /* Without its run buffer the walk goes on one entry a search call: the
     * same walk, only slower. */
    if (find.pbBuf == NULL) {
        find.pbBuf = (PBYTE)&ffb;
        find.cbBuf = RCOPY_FINDBUF_SIZE;
        find.cAsk = 1;
    }

    /* Of a file's entry the walk reads its name and folder bit alone: its
     * pass admits hidden and system files, and the file is sized by what
     * its reader reads.  Only the level-3 trace would show the rest of
     * its attribute word, so files go by name while that is not written. */
    fByName = ulLogMaxLevel < 3;
    if (fByName)
        fByNameWas = KitFindFilesByName(TRUE);
    iStatus = RCopyWalk(szSource, szTarget, &find, FALSE);
    if (fByName)
        KitFindFilesByName(fByNameWas);
    if (find.pbBuf != (PBYTE)&ffb)
        free(find.pbBuf);
    return iStatus;
}

/*
 * RCopyListAhead - see rcopy.h.  The rule is this walker's own: the folders
 * RCopyPassOver does not pass over, whose paths RCopyPutName can extend.
 */
void RCopyListAhead(BOOL fOn)
{
    static const KITWALKRULE ruleWalk = {RCopyAheadEnters, RCopyAheadFits};

    KitFindAhead(fOn, fOn ? &ruleWalk : NULL);
}

/*
 * CheckTargetDir - 0 when the target szPath is a directory or nothing is
 * there at all, -1 (with its log line) when something other than a
 * directory is there; the walk descends either way.  A trailing "/" is
 * dropped before the test unless it follows a drive's colon; a trailing
 * backslash stays.  The agent's variant prints the missing-target line for
 * a target that is not there; nothing is created.  The one stat says both
 * whether something is there and whether it is a directory: an agent
 * started in the root of the drive it walks finds every target there, and
 * a second query of each would cost the walk a path lookup a folder.
 */
int CheckTargetDir(PCSZ szPath)
{
    CHAR    szDir[CCHMAXPATH];
    CRTSTAT st;
    size_t  cch = strnlen(szPath, sizeof(szDir) - 1);

    memcpy(szDir, szPath, cch);
    szDir[cch] = '\0';
    if (cch >= 2 && szDir[cch - 1] == '/' && szDir[cch - 2] != ':')
        szDir[cch - 1] = '\0';

    if (CrtStat(szDir, &st) != 0) {
        if (varWalk.fShowMissingTarget)
            ConsolePrintName(CPTEXT_MISSING_TARGET, szDir);
        return 0;
    }
    if ((st.st_mode & CRT_S_IFMT) != CRT_S_IFDIR) {
        LogMsgName(1, "stat(%s) - no directory", szDir);
        return -1;
    }
    return 0;
}

/*
 * RCopySearchRoot - see rcopy.h.  The pattern "X:\*" fits 8 bytes; a
 * search of every attribute, so that a root holding only hidden entries
 * still counts as searchable.
 */
APIRET RCopySearchRoot(PCSZ pszDrive)
{
    CHAR         szPattern[8];
    FILEFINDBUF3 ffb;
    HDIR         hdir = HDIR_CREATE;
    ULONG        cFound = 1;
    APIRET       rc;

    snprintf(szPattern, sizeof(szPattern), "%.2s\\*", pszDrive);
    rc = DosFindFirst(szPattern, &hdir, FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM | FILE_READONLY,
                      &ffb, sizeof(ffb), &cFound, FIL_STANDARD);
    if (rc == NO_ERROR)
        DosFindClose(hdir);
    return rc;
}

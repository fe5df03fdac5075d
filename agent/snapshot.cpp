/*
 * snapshot.cpp - the snapshot job: one capsule of the boot drive per press
 * of "Collect info", on a thread of its own.
 *
 * A capsule is its directory in the store, its crcdata.csv (one record per
 * file of the boot drive, then the end line) and its line in the capsule
 * list.  The list line is what makes a capsule visible to the analyser, so
 * it is appended only when the CSV is whole: opened, every record and the
 * end line written, flushed to the disk and closed without error, sealed
 * (seal.h), and the directories holding it synced.  A capsule that falls short of that is
 * left unlisted with one console line saying why, and the previous good
 * capsule stays the latest; otherwise the analyser would take a CSV that
 * is cut short or was never written and report no change for the files it
 * does not hold.
 *
 * Every capsule directory is new: DosCreateDir refuses a name that exists,
 * which makes the creation the one test that two jobs (two processes on one
 * store, the window and a --collect, a clock set back) cannot both pass.  A
 * job that finds its name taken waits for the next second, and for the one
 * after, as long as the names ahead are taken by other jobs: ten jobs
 * started in one second take ten seconds' names.  Only a clock behind the
 * newest listed capsule is refused at once, since its names may all be
 * taken for as long as it is behind, and so is a clock that does not move.
 * So no capsule is ever written twice, no name is listed twice,
 * and each job's CSV, crcdata.new until it is whole and then crcdata.csv,
 * is its own.  A job that fails removes its crcdata.new, and a list line
 * that could not be appended whole is cut back off the list, so the next
 * name is not glued to a broken one.  The job records none of the files it
 * is writing (its new CSV, the list it is about to append to): their
 * records would be stale before the job ends, and every later report would
 * show them changed.  Another job's crcdata.new in a capsule store (one
 * running on the same store, or one that was killed) is left out with the
 * left-out line: it is renamed when that job ends, and its record would
 * make the next report call it missing.
 *
 * The job's state is process-wide and the walker uses the single system
 * search handle, so one job runs at a time: a job started while another
 * runs is refused at once with a console line rather than held back, since
 * a held-back job would take its capsule at a moment the user did not pick.
 */
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "crt.h"
#include "doscalls.h"
#include "dosfile.h"
#include "capsule.h"
#include "console.h"
#include "filesums.h"
#include "kitext.h"
#include "kittune.h"
#include "fsquery.h"
#include "log.h"
#include "rcopy.h"
#include "rctext.h"
#include "seal.h"
#include "snapshot.h"

CHAR  szBootDrive[3] = "A:";
CHAR  szCapsuleName[128];
CHAR  szCapsuleDir[512];
FILE *pfCrcData;
CHAR  szWalkSource[CCHMAXPATH];
CHAR  szWalkTarget[CCHMAXPATH];
CHAR  szCapsuleFault[256];
LONG  cCapsuleRecords;
BOOL  fCapsuleListed;

/* The key the running job seals with, read afresh by each job: it lives
 * on media that come and go. */
static SEALKEY keyJob;

/* Set while a job runs; the only guard of the job state above. */
static volatile LONG fJobRunning = FALSE;

/* The name the CSV is written under until it is whole. */
#define SNAPSHOT_CSV_TEMP_NAME "crcdata.new"

/* The files the running job writes, by identity, so that the walk knows
 * them however the store's path is spelled (HOME in another case, "\\"
 * after a trailing backslash, another drive letter on the same folder). */
typedef struct _OWNFILE {
    BOOL      fKnown;
    ULONGLONG ullDev;
    ULONGLONG ullIno;
} OWNFILE;

#define SNAPSHOT_OWN_FILES 2            /* the new CSV, the list */
static OWNFILE aOwnFiles[SNAPSHOT_OWN_FILES];

/*
 * NoteFault - keeps the first reason why the capsule cannot be listed in
 * szCapsuleFault (256 bytes), with the system's text for iErr when iErr is
 * not 0.  Later faults of the same job are consequences and are dropped.
 */
static void NoteFault(PCSZ pszWhat, int iErr)
{
    if (szCapsuleFault[0] != '\0')
        return;
    if (iErr != 0)
        snprintf(szCapsuleFault, sizeof(szCapsuleFault), "%s (%s)", pszWhat, strerror(iErr));
    else
        snprintf(szCapsuleFault, sizeof(szCapsuleFault), "%s", pszWhat);
}

/*
 * NoteRefused - NoteFault for an open that failed (KitFopenPrivate,
 * KitOpenPrivate) when the host refused what it found at the name: the
 * clause that says what it is stands in for the error's text, which would
 * say a missing file or a denied access.  FALSE, and nothing noted, when
 * the open failed for another cause.
 */
static BOOL NoteRefused(PCSZ pszWhat)
{
    PCSZ pszWhy = KitWhyRefused();
    CHAR szWhat[160];

    if (pszWhy == NULL)
        return FALSE;
    snprintf(szWhat, sizeof(szWhat), "%s (%s)", pszWhat, pszWhy);
    NoteFault(szWhat, 0);
    return TRUE;
}

/*
 * QueryBootDrive - sets szBootDrive (3 bytes) to the boot drive's letter and
 * a colon from the system value QSV_BOOT_DRIVE (1 is A:).  Returns 0 when it
 * was found, 1 when the query failed (szBootDrive is then "A:"), 2 when the
 * value names no drive (szBootDrive is then empty).
 */
int QueryBootDrive(void)
{
    ULONG aulSysInfo[QSV_MAX];
    ULONG ulDrive;

    snprintf(szBootDrive, sizeof(szBootDrive), "A:");
    memset(aulSysInfo, 0, sizeof(aulSysInfo));
    /* All 31 values in one call: a system that does not know them all
     * refuses it, and the agent then takes A:. */
    if (DosQuerySysInfo(QSV_MAX_PATH_LENGTH, QSV_MAX, aulSysInfo, sizeof(aulSysInfo)) != NO_ERROR)
        return 1;

    /* A value past Z: would give a character no path can start with. */
    ulDrive = aulSysInfo[QSV_BOOT_DRIVE - 1];
    if (ulDrive < 1 || ulDrive > 26) {
        szBootDrive[0] = '\0';
        return 2;
    }
    szBootDrive[0] = (CHAR)(0x40 + ulDrive);
    return 0;
}

/*
 * SnapshotSetupWalker - the agent's four variations of the walker: the
 * "Found directory" trace, IsIgnoredDir as filter, the missing-target line
 * and RecordFile as the per-file action; and the included hidden or system
 * folders (IsIncludedDir).
 */
void SnapshotSetupWalker(void)
{
    static const RCOPYVARIANT varAgent = {
        RecordFile,     /* pfnFileAction */
        IsIgnoredDir,   /* pfnDirFilter */
        TRUE,           /* fTraceDirs */
        TRUE,           /* fShowMissingTarget */
        IsIncludedDir,  /* pfnTakeHidden */
    };

    RCopySetVariant(&varAgent);
}

/*
 * NoteOwnFiles - takes the identities of the files this job writes into
 * aOwnFiles: the new CSV (open by now) and the capsule list, each when it
 * exists; a null path is skipped.  With no paths at all the table is
 * cleared.  The CSV's final name needs no entry: in the job's own new
 * directory it does not exist until the walk is over.
 */
static void NoteOwnFiles(PCSZ pszNewCsv, PCSZ pszList)
{
    PCSZ apszOwn[SNAPSHOT_OWN_FILES] = {pszNewCsv, pszList};
    CRTSTAT st;
    int i;

    for (i = 0; i < SNAPSHOT_OWN_FILES; i++) {
        aOwnFiles[i].fKnown = apszOwn[i] != NULL && CrtStat(apszOwn[i], &st) == 0;
        aOwnFiles[i].ullDev = aOwnFiles[i].fKnown ? st.st_dev : 0;
        aOwnFiles[i].ullIno = aOwnFiles[i].fKnown ? st.st_ino : 0;
    }
}

/*
 * IsOwnCapsuleFile - 1 when pszSource (a full path whose last name is the
 * cchLast bytes at pchLast) is one of the files the running job writes
 * (aOwnFiles).  Only a file named like one of them, in any case, costs a
 * query; other files are told apart by name alone.
 */
static int IsOwnCapsuleFile(PCSZ pszSource, const CHAR *pchLast, size_t cchLast)
{
    static const PCSZ apszNames[] = {SNAPSHOT_CSV_TEMP_NAME, CAPSULE_LIST_NAME};
    CRTSTAT st;
    size_t  i;
    int     fNamed = 0;

    for (i = 0; i < sizeof(apszNames) / sizeof(apszNames[0]); i++)
        fNamed |= PathLastNameIs(pchLast, cchLast, apszNames[i]);
    if (!fNamed || CrtStat(pszSource, &st) != 0)
        return 0;
    for (i = 0; i < SNAPSHOT_OWN_FILES; i++)
        if (aOwnFiles[i].fKnown && aOwnFiles[i].ullDev == st.st_dev &&
            aOwnFiles[i].ullIno == st.st_ino)
            return 1;
    return 0;
}

/*
 * IsCapsuleName - 1 when pchName's first cchName characters are a capsule
 * name, "YYYYMMDD-HHMMSS" in digits.
 */
static int IsCapsuleName(const CHAR *pchName, size_t cchName)
{
    size_t i;

    if (cchName != CAPSULE_NAME_LEN || pchName[8] != '-')
        return 0;
    for (i = 0; i < cchName; i++)
        if (i != 8 && (pchName[i] < '0' || pchName[i] > '9'))
            return 0;
    return 1;
}

/*
 * IsUnfinishedCapsuleCsv - 1 when pszSource (a full path of cchSource
 * bytes, less than CCHMAXPATH, its last name starting at ibLast) is a
 * crcdata.new in a capsule directory of a capsule store:
 * ...\OS2KARVEX\YYYYMMDD-HHMMSS\crcdata.new, in any case and with either
 * separator.  Only a file of that name costs more than a compare of
 * lengths.  A crcdata.new anywhere else is an ordinary file.
 */
static int IsUnfinishedCapsuleCsv(PCSZ pszSource, size_t cchSource, size_t ibLast)
{
    CHAR   szFolder[CCHMAXPATH];
    size_t cch = ibLast;
    size_t ibName;

    if (!PathLastNameIs(pszSource + ibLast, cchSource - ibLast, SNAPSHOT_CSV_TEMP_NAME) ||
        cch == 0 || cchSource >= sizeof(szFolder))
        return 0;
    memcpy(szFolder, pszSource, cch);
    szFolder[--cch] = '\0';          /* the separator before the name */
    for (ibName = cch; ibName > 0; ibName--)
        if (szFolder[ibName - 1] == '\\' || szFolder[ibName - 1] == '/')
            break;
    if (ibName == 0 || !IsCapsuleName(szFolder + ibName, cch - ibName))
        return 0;
    szFolder[ibName - 1] = '\0';
    return PathNameIs(szFolder, CAPSULE_STORE_DIR);
}

/*
 * BootDriveExists - 1 unless the system says that szBootDrive is no drive
 * at all (ERROR_INVALID_DRIVE): unmapped, or its folder gone.  Any other
 * answer leaves the question to the search of its root.
 */
int BootDriveExists(void)
{
    FSALLOCATE fsa;
    ULONG      ulDisk = (ULONG)(toupper((unsigned char)szBootDrive[0]) - 'A' + 1);

    if (szBootDrive[0] == '\0')
        return 0;
    return DosQueryFSInfo(ulDisk, FSIL_ALLOC, &fsa, sizeof(fsa)) != ERROR_INVALID_DRIVE;
}

/*
 * NoteRootSearch - notes a fault when the boot drive's root cannot be
 * searched.  The walker treats the root as the caller's and says
 * nothing when its search fails, and a walk that met nothing writes a CSV
 * of the end line alone: listed, it would make the next analysis compare
 * nothing and show a clean page.  An empty root is searchable (no more
 * files).
 */
static void NoteRootSearch(void)
{
    APIRET rc = RCopySearchRoot(szBootDrive);

    if (rc != NO_ERROR && rc != ERROR_NO_MORE_FILES) {
        CHAR szWhy[80];
        snprintf(szWhy, sizeof(szWhy), "the boot drive's root could not be searched (rc %u)",
                 (unsigned)rc);
        NoteFault(szWhy, 0);
    }
}

/*
 * WriteRecord - the file sums' callback: one file's CSV record to
 * pfCrcData, the path without its first three characters ("X:\"), the size
 * and the CRC-32 as the file sums found them.  A file that did not open, or
 * whose read failed partway, has no record: a CRC of 0, or of the bytes
 * before an I/O error, would later be reported as a change.  The log's
 * left-out line names it with the return code (szWhy, 48 bytes).  A write
 * that fails is noted; nothing is written while the CSV is not open.
 */
static void WriteRecord(const FILESUM *pSum)
{
    if (!pSum->fOpened || pSum->ulRc != NO_ERROR) {
        CHAR szWhy[48];
        snprintf(szWhy, sizeof(szWhy), "cannot read it, rc %u", (unsigned)pSum->ulRc);
        LogLeftOut(szWhy, pSum->pszText, pSum->cchText, NULL);
        return;
    }
    if (pfCrcData == NULL)
        return;
    if (CapsuleWriteRecord(pfCrcData, pSum->pszText + 3, pSum->cchText - 3, pSum->llSize,
                           pSum->ulCrc) < 0)
        NoteFault("a record could not be written to crcdata.csv", errno);
    else
        cCapsuleRecords++;
}

/*
 * RecordFile - the walker's per-file action: prints the file's full path
 * and queues the file to the file sums, whose callback writes its record in
 * walk order (none for a file that cannot be read, WriteRecord).  A path
 * of three characters or less has no record.  A name the CSV cannot hold
 * (CapsuleCanHoldName) has none either, and the log's left-out line says
 * so.  Another job's crcdata.new (IsUnfinishedCapsuleCsv) has none, and is
 * named on standard error.
 * The job's own files are passed over without a line.  szSource is the
 * walker's buffer of CCHMAXPATH bytes; szTarget is not used.  Always 0.
 */
USHORT RecordFile(PSZ szSource, PSZ szTarget)
{
    size_t cchSource = strnlen(szSource, CCHMAXPATH);
    size_t ibLast = PathLastName(szSource, cchSource);

    (void)szTarget;
    if (IsOwnCapsuleFile(szSource, szSource + ibLast, cchSource - ibLast))
        return 0;
    ConsolePutLine(szSource, cchSource, '\n');
    if (cchSource <= 3)
        return 0;
    if (IsUnfinishedCapsuleCsv(szSource, cchSource, ibLast)) {
        LogLeftOut("another job's unfinished capsule", szSource, cchSource, NULL);
        return 0;
    }
    if (!CapsuleCanHoldName(szSource + 3)) {
        LogLeftOut("the CSV cannot hold its name", szSource, cchSource, NULL);
        return 0;
    }
    FileSumsQueue(szSource, 0);
    return 0;
}

/* RulesPath - the capsule's rules file into pszPath (CCHMAXPATH bytes);
 * FALSE when the path would not fit. */
static BOOL RulesPath(PSZ pszPath)
{
    int cch = snprintf(pszPath, CCHMAXPATH, "%s\\" CAPSULE_RULES_NAME, szCapsuleDir);

    return cch >= 0 && cch < CCHMAXPATH;
}

/* WriteRules - the capsule's rules file (WriteCapsuleRules), a fault noted
 * when it could not be put on the disk. */
static void WriteRules(void)
{
    CHAR szRulesPath[CCHMAXPATH];
    PCSZ pszWhat;
    int  iErr;

    if (!RulesPath(szRulesPath))
        NoteFault("the path of " CAPSULE_RULES_NAME " is too long", 0);
    else if (!WriteCapsuleRules(szRulesPath, &pszWhat, &iErr))
        NoteFault(pszWhat, iErr);
}

/* DeleteRules - the rules file of a capsule that will not be listed. */
static void DeleteRules(void)
{
    CHAR szRulesPath[CCHMAXPATH];

    if (RulesPath(szRulesPath))
        DosDelete(szRulesPath);
}

/*
 * WriteCrcData - writes szCapsuleDir's CSV by walking the boot drive's root,
 * then the end line, under the temporary name, puts it on the disk and,
 * when nothing failed, writes the rules file and renames the CSV to
 * crcdata.csv.  Any step that fails is
 * noted in szCapsuleFault, and the temporary CSV is removed; the walk
 * itself runs in any case.  Paths are CCHMAXPATH buffers.  Returns the
 * walker's result (0 or -1).
 */
int WriteCrcData(void)
{
    CHAR szCsvPath[CCHMAXPATH];
    CHAR szNewPath[CCHMAXPATH];
    CHAR szListPath[CCHMAXPATH];
    int  cchCsv;
    int  cchNew;
    int  cchList;
    int  rc;

    pfCrcData = NULL;
    cchCsv = snprintf(szCsvPath, sizeof(szCsvPath), "%s\\" CAPSULE_CSV_NAME, szCapsuleDir);
    cchNew = snprintf(szNewPath, sizeof(szNewPath), "%s\\" SNAPSHOT_CSV_TEMP_NAME, szCapsuleDir);
    cchList = snprintf(szListPath, sizeof(szListPath), "%s\\" CAPSULE_LIST_NAME, szStoreDir);
    if (cchCsv < 0 || (size_t)cchCsv >= sizeof(szCsvPath) ||
        cchNew < 0 || (size_t)cchNew >= sizeof(szNewPath)) {
        NoteFault("the path of crcdata.csv is too long", 0);
    } else {
        pfCrcData = KitFopenPrivate(szNewPath, "wx");
        if (pfCrcData == NULL && !NoteRefused("crcdata.csv could not be created"))
            NoteFault("crcdata.csv could not be created", errno);
        else
            NoteOwnFiles(szNewPath,
                         cchList >= 0 && (size_t)cchList < sizeof(szListPath) ? szListPath : NULL);
    }

    snprintf(szWalkSource, sizeof(szWalkSource), "%s\\", szBootDrive);
    NoteRootSearch();
    FileSumsBegin(WriteRecord, TRUE);
    /* The walk's folders are listed ahead of it while its files are read;
     * with one thread each search is made where the walk makes it. */
    RCopyListAhead(TRUE);
    rc = RCopy(szWalkSource, szWalkTarget);
    RCopyListAhead(FALSE);
    FileSumsEnd();
    NoteRootSearch();                   /* the drive may have gone during the walk */
    NoteOwnFiles(NULL, NULL);

    if (pfCrcData != NULL) {
        if (fputs(CAPSULE_END_LINE, pfCrcData) == EOF)
            NoteFault("the end line could not be written to crcdata.csv", errno);
        else if (ferror(pfCrcData))
            NoteFault("a record could not be written to crcdata.csv", 0);
        if (fflush(pfCrcData) != 0)
            NoteFault("crcdata.csv could not be written", errno);
        else if (CrtSyncPath(szNewPath) != 0)
            NoteFault("crcdata.csv could not be written to the disk", errno);
        if (fclose(pfCrcData) != 0)
            NoteFault("crcdata.csv could not be closed", errno);
        pfCrcData = NULL;
        if (szCapsuleFault[0] == '\0')
            WriteRules();
        if (szCapsuleFault[0] == '\0' && CrtRename(szNewPath, szCsvPath) != 0)
            NoteFault("crcdata.csv could not be given its name", errno);
        /* A CSV that is not whole helps nobody and only takes room. */
        if (szCapsuleFault[0] != '\0') {
            DosDelete(szNewPath);
            DeleteRules();
        }
    }
    return rc;
}

/*
 * NoteFaultRc - NoteFault for a Control Program code: the system's text of
 * the C runtime's matching error for the codes a list append meets, else
 * the code.
 */
static void NoteFaultRc(PCSZ pszWhat, APIRET rc)
{
    CHAR szWhat[160];

    switch (rc) {
    case ERROR_ACCESS_DENIED:    NoteFault(pszWhat, EACCES); return;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: NoteFault(pszWhat, ENOSPC); return;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:   NoteFault(pszWhat, ENOENT); return;
    default:
        snprintf(szWhat, sizeof(szWhat), "%s (rc %u)", pszWhat, (unsigned)rc);
        NoteFault(szWhat, 0);
        return;
    }
}

/* The list's lock: the whole of any list the kit could write. */
#define SNAPSHOT_LIST_LOCK_RANGE 0x7FFFFFFFL

/*
 * UndoListAppend - cuts the capsule list open as hf back to cbBefore bytes
 * after an append that failed, so that a part of the line (a name without
 * its line feed) is not left for the next name to be glued to.  The caller
 * holds the list's lock since it read cbBefore, so everything past it is
 * this job's own and no other job's line is cut.
 */
static void UndoListAppend(HFILE hf, PCSZ pszListPath, LONGLONG cbBefore)
{
    APIRET rc = DosSetFileSize(hf, (ULONG)cbBefore);
    CHAR   szShown[CONSOLE_NAME_SIZE];

    if (rc != NO_ERROR)
        LogMsg(0, "The capsule list %s could not be cut back to its last whole line (rc %u)",
               ConsoleName(pszListPath, szShown, sizeof(szShown)), (unsigned)rc);
}

/*
 * ListCapsule - appends szCapsuleName to the store's capsule list, after the
 * capsule directory and the store (which holds its entry) are on the disk,
 * and puts the list on the disk after it.  The list's end, the append and
 * its undo are one step against other jobs: all under a lock on the list,
 * which waits SNAPSHOT_LIST_LOCK_MS at most for another job's append.  The
 * list is opened through a handle that never follows a link nor waits on a
 * pipe, and created for its owner alone.  Faults go to szCapsuleFault; an
 * append that failed is undone (UndoListAppend), so the list is as it was.
 */
static void ListCapsule(void)
{
    CHAR     szListPath[CCHMAXPATH];
    CHAR     szLine[sizeof(szCapsuleName) + 2];
    FILELOCK flk;
    HFILE    hf;
    ULONG    ulAction;
    ULONG    cbDone;
    LONGLONG cbBefore;
    APIRET   rc;
    int      cch;

    if (CrtSyncPath(szCapsuleDir) != 0) {
        NoteFault("the capsule directory could not be written to the disk", errno);
        return;
    }
    if (CrtSyncPath(szStoreDir) != 0) {
        NoteFault("the capsule store could not be written to the disk", errno);
        return;
    }

    cch = snprintf(szListPath, sizeof(szListPath), "%s\\" CAPSULE_LIST_NAME, szStoreDir);
    if (cch < 0 || (size_t)cch >= sizeof(szListPath)) {
        NoteFault("the path of the capsule list is too long", 0);
        return;
    }
    /* szLine holds any name szCapsuleName can. */
    cch = CapsuleFormatListLine(szLine, sizeof(szLine), szCapsuleName);
    rc = KitOpenPrivate(szListPath, &hf, &ulAction,
                        OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                        OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT);
    if (rc != NO_ERROR) {
        if (!NoteRefused("the capsule list could not be opened"))
            NoteFaultRc("the capsule list could not be opened", rc);
        return;
    }
    flk.lOffset = 0;
    flk.lRange = SNAPSHOT_LIST_LOCK_RANGE;
    rc = DosSetFileLocks(hf, NULL, &flk, SNAPSHOT_LIST_LOCK_MS, 0);
    if (rc != NO_ERROR) {
        NoteFaultRc("the capsule list could not be locked", rc);
        DosClose(hf);
        return;
    }
    cbBefore = 0;
    rc = DosSetFilePtrL(hf, 0, FILE_END, &cbBefore);
    if (rc != NO_ERROR) {
        NoteFaultRc("the capsule list could not be written", rc);
    } else if (cbBefore > (LONGLONG)SNAPSHOT_LIST_LOCK_RANGE - cch) {
        NoteFault("the capsule list is too long", 0);
    } else {
        rc = DosWrite(hf, szLine, (ULONG)cch, &cbDone);
        if (rc != NO_ERROR)
            NoteFaultRc("the capsule list could not be written", rc);
        else if ((rc = DosResetBuffer(hf)) != NO_ERROR)
            NoteFaultRc("the capsule list could not be written to the disk", rc);
        if (rc != NO_ERROR)
            UndoListAppend(hf, szListPath, cbBefore);
    }
    DosSetFileLocks(hf, &flk, NULL, 0, 0);
    if (DosClose(hf) != NO_ERROR)
        NoteFault("the capsule list could not be closed", 0);
}

/*
 * FormCapsuleName - szCapsuleName (128 bytes) from the local date and time
 * now, and szCapsuleDir (512 bytes) as the store, "\" and that name.
 */
static void FormCapsuleName(void)
{
    DATETIME dt;

    memset(&dt, 0, sizeof(dt));
    DosGetDateTime(&dt);
    CapsuleFormatName(szCapsuleName, sizeof(szCapsuleName), &dt);
    snprintf(szCapsuleDir, sizeof(szCapsuleDir), "%s\\%s", szStoreDir, szCapsuleName);
}

/*
 * ReadNewestListed - the last capsule name of the store's list into
 * pszNewest (cbNewest >= CAPSULE_NAME_LEN + 1 bytes): the capsule the
 * analyser takes as the latest.  Lines of any other form, a part of a line
 * another job is appending among them, are passed over; "" when the list
 * names none or cannot be read.
 */
static void ReadNewestListed(PSZ pszNewest, size_t cbNewest)
{
    CHAR  szListPath[CCHMAXPATH];
    CHAR  szLine[CAPSULE_NAME_LEN + 8];
    FILE *pf;
    int   cch;

    pszNewest[0] = '\0';
    cch = snprintf(szListPath, sizeof(szListPath), "%s\\" CAPSULE_LIST_NAME, szStoreDir);
    if (cch < 0 || (size_t)cch >= sizeof(szListPath))
        return;
    pf = CrtFopen(szListPath, "r");
    if (pf == NULL)
        return;
    while (fgets(szLine, sizeof(szLine), pf) != NULL) {
        size_t cchLine = strcspn(szLine, "\n");
        if (IsCapsuleName(szLine, cchLine) && cbNewest > CAPSULE_NAME_LEN) {
            memcpy(pszNewest, szLine, CAPSULE_NAME_LEN);
            pszNewest[CAPSULE_NAME_LEN] = '\0';
        }
    }
    fclose(pf);
}

/*
 * CreateCapsuleDir - creates a new capsule directory named by the clock,
 * leaving its name in szCapsuleName and its path in szCapsuleDir.  A name
 * that is taken (DosCreateDir refuses it, and a directory or file of that
 * name is there) is never used: the clock is read again every
 * SNAPSHOT_RETRY_MS until the name changes, and the next name is tried, for
 * as long as names are taken by other jobs.  Two names are refused instead:
 * one behind the newest listed capsule (pszNewest, cbNewest bytes, gets its
 * name; the clock is behind, and may be for hours), and one the clock
 * still shows after SNAPSHOT_NAME_WAIT_MS (the clock does not move).
 * Returns DosCreateDir's code for the last name tried, NO_ERROR when it was
 * created; *pulRefused says which refusal ended the wait, if any.
 */
#define NAME_FREE    0
#define NAME_BEHIND  1                  /* the clock is behind the newest capsule */
#define NAME_STUCK   2                  /* the clock does not move */

static APIRET CreateCapsuleDir(PULONG pulRefused, PSZ pszNewest, size_t cbNewest)
{
    CHAR   szTaken[sizeof(szCapsuleName)];
    ULONG  msWaited;
    APIRET rc;

    *pulRefused = NAME_FREE;
    FormCapsuleName();
    for (;;) {
        rc = KitCreateDirPrivate(szCapsuleDir);
        if (rc != ERROR_ACCESS_DENIED || (!PathIsDir(szCapsuleDir) && !PathIsFile(szCapsuleDir)))
            return rc;
        /* Asked again for every taken name: the jobs ahead list theirs
         * meanwhile, and none of theirs is ahead of a clock that is right. */
        ReadNewestListed(pszNewest, cbNewest);
        if (strcmp(szCapsuleName, pszNewest) < 0) {
            *pulRefused = NAME_BEHIND;
            return rc;
        }
        snprintf(szTaken, sizeof(szTaken), "%s", szCapsuleName);
        for (msWaited = 0; strcmp(szCapsuleName, szTaken) == 0; msWaited += SNAPSHOT_RETRY_MS) {
            if (msWaited >= SNAPSHOT_NAME_WAIT_MS) {
                *pulRefused = NAME_STUCK;
                return rc;
            }
            DosSleep(SNAPSHOT_RETRY_MS);
            FormCapsuleName();
        }
    }
}

/*
 * JobCanStart - 1 when the job has a boot drive to walk and a store to
 * write to; otherwise 0 after the console line that refuses the job.  Each
 * job asks again: a drive or a store can come back.  Without a drive a
 * capsule of nothing would hide every change; without a store the walk
 * would read the whole drive for nothing.
 */
static int JobCanStart(void)
{
    APIRET rc;

    if (szBootDrive[0] == '\0') {
        printf("Snapshot refused: the system names no boot drive\n");
        return 0;
    }
    if (!BootDriveExists()) {
        printf("Snapshot refused: the boot drive %s does not exist\n", szBootDrive);
        return 0;
    }
    if (AgentStoreTooLong()) {
        printf("Snapshot refused: HOME is too long for the capsule store path\n");
        return 0;
    }
    rc = AgentCreateStore();
    if (rc != NO_ERROR) {
        CHAR szShown[CONSOLE_NAME_SIZE];
        printf("Snapshot refused: the capsule store %s could not be created (rc %u%s)\n",
               ConsoleName(szStoreDir, szShown, sizeof(szShown)), (unsigned)rc, RcCause(rc));
        return 0;
    }
    /* A key that was asked for and cannot be had must not give way to a
     * plain seal: the check would then refuse every capsule since. */
    CHAR szWhy[SEAL_WHY_MAX];
    if (SealLoadKey(&keyJob, szWhy, sizeof(szWhy)) != 0) {
        printf("Snapshot refused: %s\n", szWhy);
        return 0;
    }
    return 1;
}

/*
 * SealJobCapsule - the seal of the capsule just written, the last step
 * before it is listed, so that it covers the rules file too; a seal that
 * cannot be written leaves the capsule unlisted.  The key is forgotten
 * either way.
 */
static void SealJobCapsule(void)
{
    CHAR szWhy[SEAL_WHY_MAX];

    if (SealWrite(szCapsuleDir, szCapsuleName, &keyJob, szWhy, sizeof(szWhy)) != 0)
        NoteFault(szWhy, 0);
    SealForgetKey(&keyJob);
}

/*
 * SnapshotThread - one capsule: a new directory in szStoreDir named by the
 * local date and time (CreateCapsuleDir), crcdata.csv written by the walk,
 * and the name appended to the list when the CSV is whole; one console line
 * says whether it was listed, with the files recorded and left out.  pArg
 * is not looked at.  Refused with a console line while another job runs,
 * when there is no boot drive or no store (JobCanStart), and when the
 * capsule name is taken and the clock is behind the newest capsule or does
 * not move (CreateCapsuleDir).
 */
void SnapshotThread(void *pArg)
{
    CHAR   szNewest[CAPSULE_NAME_LEN + 1];
    APIRET rc;
    ULONG  ulRefused;

    (void)pArg;
    if (!KitWordSwap(&fJobRunning, FALSE, TRUE)) {
        printf("Snapshot refused: another snapshot is still being taken\n");
        return;
    }
    fCapsuleListed = FALSE;
    if (!JobCanStart()) {
        fflush(stdout);
        KitWordSet(&fJobRunning, FALSE);
        return;
    }

    szCapsuleFault[0] = '\0';
    cCapsuleRecords = 0;
    LogLeftOutReset();
    rc = CreateCapsuleDir(&ulRefused, szNewest, sizeof(szNewest));
    if (ulRefused != NAME_FREE) {
        SealForgetKey(&keyJob);
        if (ulRefused == NAME_BEHIND)
            printf("Snapshot refused: the capsule name %s is taken; "
                   "the clock is behind the newest capsule %s\n", szCapsuleName, szNewest);
        else
            printf("Snapshot refused: the capsule name %s is still taken after %u seconds; "
                   "the clock does not move\n",
                   szCapsuleName, (unsigned)(SNAPSHOT_NAME_WAIT_MS / 1000));
        fflush(stdout);
        KitWordSet(&fJobRunning, FALSE);
        return;
    }
    ConsolePrintName("Creating new directory: %s\n", szCapsuleDir);
    if (rc != NO_ERROR) {
        CHAR szWhy[96];
        snprintf(szWhy, sizeof(szWhy), "the capsule directory could not be created (rc %u%s)",
                 (unsigned)rc, RcCause(rc));
        NoteFault(szWhy, 0);
    } else {
        WriteCrcData();
        if (szCapsuleFault[0] == '\0')
            SealJobCapsule();
        if (szCapsuleFault[0] == '\0')
            ListCapsule();
    }
    SealForgetKey(&keyJob);
    /* Either way one line says how the job ended: nothing else reaches a
     * user who started it from a console or a scheduled job. */
    if (szCapsuleFault[0] != '\0')
        printf("Capsule %s not listed: %s\n", szCapsuleName, szCapsuleFault);
    else
        printf("Capsule %s listed: %d files recorded, %d left out\n", szCapsuleName,
               (int)cCapsuleRecords, (int)LogLeftOutCount());
    fCapsuleListed = szCapsuleFault[0] == '\0';

    /* The job's lines reach a piped console when it ends, not at exit. */
    fflush(stdout);
    KitWordSet(&fJobRunning, FALSE);
}

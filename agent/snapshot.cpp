/*
 * snapshot.cpp - the snapshot job: one capsule of the boot drive per press
 * of "Collect info", on a thread of its own.
 *
 * A capsule is its directory in the store, its crcdata.csv (one record per
 * file of the boot drive, then the end line) and its line in the capsule
 * list.  The list line is what makes a capsule visible to the analyser, so
 * it is appended only when the CSV is whole: opened, every record and the
 * end line written, flushed to the disk and closed without error, and the
 * directories holding it synced.  A capsule that falls short of that is
 * left unlisted with one console line saying why, and the previous good
 * capsule stays the latest; otherwise the analyser would take a CSV that
 * is cut short or was never written and report no change for the files it
 * does not hold.
 *
 * crcdata.csv is written as crcdata.new beside it and renamed into place
 * only when whole, so the CSV of a listed capsule is never cut short: a
 * second job whose clock gives the same name (the same second, or a clock
 * set back) replaces it in one step or not at all.  The job records none of
 * the files it is writing (the new CSV, the one it replaces, the list it is
 * about to append to): their records would be stale before the job ends,
 * and every later report would show them changed.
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

#include <atomic>

#include "crt.h"
#include "doscalls.h"
#include "capsule.h"
#include "filesums.h"
#include "kitext.h"
#include "fsquery.h"
#include "log.h"
#include "rcopy.h"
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

/* Set while a job runs; the only guard of the job state above. */
static std::atomic<bool> fJobRunning(false);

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

#define SNAPSHOT_OWN_FILES 3            /* the new CSV, the CSV, the list */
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
 * QueryBootDrive - sets szBootDrive (3 bytes) to the boot drive's letter and
 * a colon from the system value QSV_BOOT_DRIVE (1 is A:).  Returns 0 when it
 * was found, 1 when the query failed; szBootDrive is then "A:".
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

    ulDrive = aulSysInfo[QSV_BOOT_DRIVE - 1];
    szBootDrive[0] = (CHAR)(0x40 + ulDrive);
    return 0;
}

/*
 * SnapshotSetupWalker - the agent's four variations of the walker: the
 * "Found directory" trace, IsIgnoredDir as filter, the missing-target line
 * and RecordFile as the per-file action.
 */
void SnapshotSetupWalker(void)
{
    static const RCOPYVARIANT varAgent = {
        RecordFile,     /* pfnFileAction */
        IsIgnoredDir,   /* pfnDirFilter */
        TRUE,           /* fTraceDirs */
        TRUE,           /* fShowMissingTarget */
    };

    RCopySetVariant(&varAgent);
}

/*
 * NoteOwnFiles - takes the identities of the files this job writes into
 * aOwnFiles: the new CSV (open by now), the CSV it will replace and the
 * capsule list, each when it exists; a null path is skipped.  With no
 * paths at all the table is cleared.
 */
static void NoteOwnFiles(PCSZ pszNewCsv, PCSZ pszCsv, PCSZ pszList)
{
    PCSZ apszOwn[SNAPSHOT_OWN_FILES] = {pszNewCsv, pszCsv, pszList};
    CRTSTAT st;
    int i;

    for (i = 0; i < SNAPSHOT_OWN_FILES; i++) {
        aOwnFiles[i].fKnown = apszOwn[i] != NULL && CrtStat(apszOwn[i], &st) == 0;
        aOwnFiles[i].ullDev = aOwnFiles[i].fKnown ? st.st_dev : 0;
        aOwnFiles[i].ullIno = aOwnFiles[i].fKnown ? st.st_ino : 0;
    }
}

/* NameEqualFold - 1 when the two names differ at most in ASCII case. */
static int NameEqualFold(PCSZ pszA, PCSZ pszB)
{
    while (*pszA != '\0' && tolower((unsigned char)*pszA) == tolower((unsigned char)*pszB)) {
        pszA++;
        pszB++;
    }
    return tolower((unsigned char)*pszA) == tolower((unsigned char)*pszB);
}

/*
 * IsOwnCapsuleFile - 1 when pszSource (a full path) is one of the files the
 * running job writes (aOwnFiles).  Only a file named like one of them, in
 * any case, costs a query; other files are told apart by name alone.
 */
static int IsOwnCapsuleFile(PCSZ pszSource)
{
    static const PCSZ apszNames[] = {SNAPSHOT_CSV_TEMP_NAME, CAPSULE_CSV_NAME, CAPSULE_LIST_NAME};
    PCSZ    pszName = pszSource;
    PCSZ    psz;
    CRTSTAT st;
    size_t  i;
    int     fNamed = 0;

    for (psz = pszSource; *psz != '\0'; psz++)
        if (*psz == '\\' || *psz == '/' || *psz == ':')
            pszName = psz + 1;
    for (i = 0; i < sizeof(apszNames) / sizeof(apszNames[0]); i++)
        fNamed |= NameEqualFold(pszName, apszNames[i]);
    if (!fNamed || CrtStat(pszSource, &st) != 0)
        return 0;
    for (i = 0; i < SNAPSHOT_OWN_FILES; i++)
        if (aOwnFiles[i].fKnown && aOwnFiles[i].ullDev == st.st_dev &&
            aOwnFiles[i].ullIno == st.st_ino)
            return 1;
    return 0;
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
    CHAR         szPattern[sizeof(szBootDrive) + 2];     /* C:\* */
    FILEFINDBUF3 ffb;
    HDIR         hdir = HDIR_CREATE;
    ULONG        cFound = 1;
    APIRET       rc;

    snprintf(szPattern, sizeof(szPattern), "%s\\*", szBootDrive);
    rc = DosFindFirst(szPattern, &hdir, FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM | FILE_READONLY,
                      &ffb, sizeof(ffb), &cFound, FIL_STANDARD);
    if (rc == NO_ERROR)
        DosFindClose(hdir);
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
 * and the CRC-32 as the file sums found them.  A write that fails is noted;
 * nothing is written while the CSV is not open.
 */
static void WriteRecord(const FILESUM *pSum)
{
    if (pfCrcData == NULL)
        return;
    if (CapsuleWriteRecord(pfCrcData, pSum->pszText + 3, pSum->llSize, pSum->ulCrc) < 0)
        NoteFault("a record could not be written to crcdata.csv", errno);
    else
        cCapsuleRecords++;
}

/*
 * RecordFile - the walker's per-file action: prints the file's full path
 * and queues the file to the file sums, whose callback writes its record in
 * walk order (the size and CRC-32 each 0 when they cannot be had).  A path
 * of three characters or less has no record.  A name the CSV cannot hold
 * (CapsuleCanHoldName) has none either, and the log's left-out line says
 * so.
 * The job's own files are passed over without a line.  szSource is the
 * walker's buffer of CCHMAXPATH bytes; szTarget is not used.  Always 0.
 */
USHORT RecordFile(PSZ szSource, PSZ szTarget)
{
    (void)szTarget;
    if (IsOwnCapsuleFile(szSource))
        return 0;
    printf("%s\n", szSource);
    if (strlen(szSource) <= 3)
        return 0;
    if (!CapsuleCanHoldName(szSource + 3)) {
        LogLeftOut("the CSV cannot hold its name", szSource, strlen(szSource), NULL);
        return 0;
    }
    FileSumsQueue(szSource, 0);
    return 0;
}

/*
 * WriteCrcData - writes szCapsuleDir's CSV by walking the boot drive's root,
 * then the end line, under the temporary name, puts it on the disk and,
 * when nothing failed, renames it to crcdata.csv.  Any step that fails is
 * noted in szCapsuleFault and leaves crcdata.csv as it was; the walk itself
 * runs in any case.  Paths are CCHMAXPATH buffers.  Returns the walker's
 * result (0 or -1).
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
        pfCrcData = CrtFopen(szNewPath, "w");
        if (pfCrcData == NULL)
            NoteFault("crcdata.csv could not be created", errno);
        else
            NoteOwnFiles(szNewPath, szCsvPath,
                         cchList >= 0 && (size_t)cchList < sizeof(szListPath) ? szListPath : NULL);
    }

    snprintf(szWalkSource, sizeof(szWalkSource), "%s\\", szBootDrive);
    NoteRootSearch();
    FileSumsBegin(WriteRecord, TRUE);
    /* The walk's folders are listed ahead of it while its files are read;
     * with one thread each search is made where the walk makes it. */
    KitFindAhead(TRUE);
    rc = RCopy(szWalkSource, szWalkTarget);
    KitFindAhead(FALSE);
    FileSumsEnd();
    NoteRootSearch();                   /* the drive may have gone during the walk */
    NoteOwnFiles(NULL, NULL, NULL);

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
        if (szCapsuleFault[0] == '\0' && CrtRename(szNewPath, szCsvPath) != 0)
            NoteFault("crcdata.csv could not take the place of the earlier one", errno);
    }
    return rc;
}

/*
 * ListCapsule - appends szCapsuleName to the store's capsule list, after the
 * capsule directory and the store (which holds its entry) are on the disk,
 * and puts the list on the disk after it.  Faults go to szCapsuleFault.
 */
static void ListCapsule(void)
{
    CHAR  szListPath[CCHMAXPATH];
    FILE *pf;
    int   cch;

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
    pf = CrtFopen(szListPath, "a");
    if (pf == NULL) {
        NoteFault("the capsule list could not be opened", errno);
        return;
    }
    if (CapsuleWriteListLine(pf, szCapsuleName) < 0)
        NoteFault("the capsule list could not be written", errno);
    if (fflush(pf) != 0)
        NoteFault("the capsule list could not be written", errno);
    else if (CrtSyncPath(szListPath) != 0)
        NoteFault("the capsule list could not be written to the disk", errno);
    if (fclose(pf) != 0)
        NoteFault("the capsule list could not be closed", errno);
}

/*
 * SnapshotThread - one capsule: named by the local date and time, its
 * directory created in szStoreDir (an existing one of that name is used as
 * it is), crcdata.csv written by the walk, and the name appended to the list
 * when the CSV is whole; one console line says whether it was listed.
 * pArg is not looked at.  Refused with a console line while another job
 * runs, and when the boot drive does not exist.
 */
void SnapshotThread(void *pArg)
{
    DATETIME dt;
    APIRET   rc;
    bool     fIdle = false;

    (void)pArg;
    if (!fJobRunning.compare_exchange_strong(fIdle, true)) {
        printf("Snapshot refused: another snapshot is still being taken\n");
        return;
    }
    /* Without the drive there is nothing to walk, and a capsule of nothing
     * would hide every change; a drive can come back, so each job asks. */
    fCapsuleListed = FALSE;
    if (!BootDriveExists()) {
        printf("Snapshot refused: the boot drive %s does not exist\n", szBootDrive);
        fflush(stdout);
        fJobRunning.store(false);
        return;
    }

    szCapsuleFault[0] = '\0';
    cCapsuleRecords = 0;
    memset(&dt, 0, sizeof(dt));
    DosGetDateTime(&dt);
    CapsuleFormatName(szCapsuleName, sizeof(szCapsuleName), &dt);
    snprintf(szCapsuleDir, sizeof(szCapsuleDir), "%s\\%s", szStoreDir, szCapsuleName);
    printf("Creating new directory: %s\n", szCapsuleDir);

    /* A directory of that name (a job earlier in the same second) is used
     * as it is; anything else that fails leaves no place for the CSV. */
    rc = DosCreateDir(szCapsuleDir, NULL);
    if (rc != NO_ERROR && !PathIsDir(szCapsuleDir)) {
        CHAR szWhy[64];
        snprintf(szWhy, sizeof(szWhy), "the capsule directory could not be created (rc %u)",
                 (unsigned)rc);
        NoteFault(szWhy, 0);
    }

    WriteCrcData();
    if (szCapsuleFault[0] == '\0')
        ListCapsule();
    /* Either way one line says how the job ended: nothing else reaches a
     * user who started it from a console or a scheduled job. */
    if (szCapsuleFault[0] != '\0')
        printf("Capsule %s not listed: %s\n", szCapsuleName, szCapsuleFault);
    else
        printf("Capsule %s listed: %d files recorded\n", szCapsuleName, cCapsuleRecords);
    fCapsuleListed = szCapsuleFault[0] == '\0';

    /* The job's lines reach a piped console when it ends, not at exit. */
    fflush(stdout);
    fJobRunning.store(false);
}

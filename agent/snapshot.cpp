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
 * The job's state is process-wide and the walker uses the single system
 * search handle, so one job runs at a time: a job started while another
 * runs is refused at once with a console line rather than held back, since
 * a held-back job would take its capsule at a moment the user did not pick.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "crt.h"
#include "doscalls.h"
#include "capsule.h"
#include "filesums.h"
#include "fsquery.h"
#include "rcopy.h"
#include "snapshot.h"

CHAR  szBootDrive[3] = "A:";
CHAR  szCapsuleName[128];
CHAR  szCapsuleDir[512];
FILE *pfCrcData;
CHAR  szWalkSource[CCHMAXPATH];
CHAR  szWalkTarget[CCHMAXPATH];
CHAR  szCapsuleFault[256];

/* Set while a job runs; the only guard of the job state above. */
static std::atomic<bool> fJobRunning(false);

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
}

/*
 * RecordFile - the walker's per-file action: prints the file's full path
 * and queues the file to the file sums, whose callback writes its record in
 * walk order (the size and CRC-32 each 0 when they cannot be had).  A path
 * of three characters or less has no record.  A name the CSV cannot hold
 * (CapsuleCanHoldName) has none either, and a console line right after the
 * file's own says so.  szSource is the walker's buffer of CCHMAXPATH bytes;
 * szTarget is not used.  Always 0.
 */
USHORT RecordFile(PSZ szSource, PSZ szTarget)
{
    (void)szTarget;
    printf("%s\n", szSource);
    if (strlen(szSource) <= 3)
        return 0;
    if (!CapsuleCanHoldName(szSource + 3)) {
        printf("Not recorded, the CSV cannot hold its name: %s\n", szSource);
        return 0;
    }
    FileSumsQueue(szSource, 0);
    return 0;
}

/*
 * WriteCrcData - writes szCapsuleDir's crcdata.csv by walking the boot
 * drive's root, then the end line, and puts the file on the disk.  Any step
 * that fails is noted in szCapsuleFault; the walk itself runs in any case.
 * Returns the walker's result (0 or -1).
 */
int WriteCrcData(void)
{
    CHAR szCsvPath[CCHMAXPATH];
    int  cch;
    int  rc;

    pfCrcData = NULL;
    cch = snprintf(szCsvPath, sizeof(szCsvPath), "%s\\" CAPSULE_CSV_NAME, szCapsuleDir);
    if (cch < 0 || (size_t)cch >= sizeof(szCsvPath)) {
        NoteFault("the path of crcdata.csv is too long", 0);
    } else {
        pfCrcData = CrtFopen(szCsvPath, "w");
        if (pfCrcData == NULL)
            NoteFault("crcdata.csv could not be created", errno);
    }

    snprintf(szWalkSource, sizeof(szWalkSource), "%s\\", szBootDrive);
    FileSumsBegin(WriteRecord, TRUE);
    rc = RCopy(szWalkSource, szWalkTarget);
    FileSumsEnd();

    if (pfCrcData != NULL) {
        if (fputs(CAPSULE_END_LINE, pfCrcData) == EOF)
            NoteFault("the end line could not be written to crcdata.csv", errno);
        else if (ferror(pfCrcData))
            NoteFault("a record could not be written to crcdata.csv", 0);
        if (fflush(pfCrcData) != 0)
            NoteFault("crcdata.csv could not be written", errno);
        else if (CrtSyncPath(szCsvPath) != 0)
            NoteFault("crcdata.csv could not be written to the disk", errno);
        if (fclose(pfCrcData) != 0)
            NoteFault("crcdata.csv could not be closed", errno);
        pfCrcData = NULL;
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
 * when the CSV is whole.  pArg is not looked at.  Refused with a console
 * line while another job runs.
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

    szCapsuleFault[0] = '\0';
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
    if (szCapsuleFault[0] != '\0')
        printf("Capsule %s not listed: %s\n", szCapsuleName, szCapsuleFault);

    /* The job's lines reach a piped console when it ends, not at exit. */
    fflush(stdout);
    fJobRunning.store(false);
}

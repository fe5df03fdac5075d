/*
 * main.cpp - os2karvex start-up: banner, the drive argument, the capsule
 * list, the key press, the report.
 */
#include <stdio.h>
#include <string.h>

#include "analyser.h"
#include "capsule.h"
#include "cptext.h"
#include "crc32.h"
#include "doscalls.h"
#include "kbdcalls.h"
#include "settings.h"

#define BANNER_TEXT CPTEXT_BANNER_PREFIX "OS/2 Karvex, collect analysis about system / version: Q0405"

static CHAR szBanner[128];

/*
 * ShowUsage - the banner and the usage lines.  Returns to the caller, which
 * ends the run with status 0 through the normal exit so stdout is flushed.
 */
void ShowUsage(void)
{
    printf("%s\n", szBanner);
    printf("Usage: os2karvex.exe x:  \n");
    printf("    where x: - disk drive to analyze");
    printf(" \n");
}

/*
 * IsDriveArgument - 1 when the argument is a lower-case letter and a colon:
 * at most two characters, "a" to "z" first, ":" second.  Upper case is
 * refused on purpose; the drive string keeps the letter as typed.
 */
static int IsDriveArgument(PCSZ pszArg)
{
    if (strlen(pszArg) > 2)
        return 0;
    if (pszArg[0] < 'a' || pszArg[0] > 'z')
        return 0;
    if (pszArg[1] != ':')
        return 0;
    return 1;
}

/*
 * QueryDrive - the root of pszDrive ("e:") as the file system sees it.
 * Returns NO_ERROR for a drive that exists, else DosQueryPathInfo's code:
 * ERROR_INVALID_DRIVE, ERROR_PATH_NOT_FOUND or ERROR_FILE_NOT_FOUND for one
 * that does not, anything else for a drive that exists but gives no answer.
 */
static APIRET QueryDrive(PCSZ pszDrive)
{
    CHAR szRoot[8];
    FILESTATUS3 fs;

    snprintf(szRoot, sizeof szRoot, "%s\\", pszDrive);
    return DosQueryPathInfo(szRoot, FIL_STANDARD, &fs, sizeof fs);
}

/*
 * CheckDrive - 0 when szDrive exists; else 1 after the line that says it
 * does not and the line on what its setting holds.  Without the drive every
 * check would report its files absent and the report would pass for a
 * damaged system.
 */
static int CheckDrive(void)
{
    APIRET rc = QueryDrive(szDrive);

    if (rc == ERROR_INVALID_DRIVE || rc == ERROR_PATH_NOT_FOUND || rc == ERROR_FILE_NOT_FOUND) {
        printf("Drive %s does not exist (rc %u).\n", szDrive, (unsigned)rc);
        SettingsShowDrive(szDrive[0]);
        return 1;
    }
    return 0;
}

/*
 * main - the whole run on one thread.  Status 0 after the usage text and
 * after "Success."; 1 for a word after the drive that starts with "--" and
 * is no option, a setting that cannot be taken, a drive that does not
 * exist, a key that cannot be had or a --capsule name the list does not
 * hold (nothing is read or created then), a capsule that cannot be
 * trusted, a report that could not be written whole, a run that compared
 * no file and, with --added, for added files that could not be looked for
 * (EndRun).  With --summary the statuses are 0, 1 and 2 as SummaryEnd and
 * TroubleStatus give them.  Nothing is created on disk before the key press.
 */
int main(int argc, char *argv[])
{
    KBDKEYINFO kki;

    Crc32BuildTables();

    snprintf(szBanner, sizeof szBanner, "%s", BANNER_TEXT);
    printf("%s\n", szBanner);
    printf("\n");
    if (argc < 2) {
        ShowUsage();
        return 0;
    }

    /* Echoed before any check, so a refused argument shows what was typed. */
    printf("%s\n", argv[1]);
    if (!IsDriveArgument(argv[1])) {
        ShowUsage();
        return WantsSummary(argc, argv) ? ANALYSER_EXIT_TROUBLE : 0;
    }
    if (!ParseOptions(argc, argv))
        return TroubleStatus(1);
    if (!SettingsCheck())
        return TroubleStatus(1);

    snprintf(szDrive, sizeof szDrive, "%c:", argv[1][0]);
    CapsuleAnalyserStoreDir(szStoreDir, sizeof szStoreDir, szDrive);
    if (CheckDrive() != 0)
        return TroubleStatus(1);

    /* Before the prompt: a key that cannot be had refuses the run while the
     * user is still there to see why. */
    CHAR szWhy[SEAL_WHY_MAX];
    if (SealLoadKey(&keyCheck, szWhy, sizeof szWhy) != 0) {
        printf("Analysis refused: %s.\n", szWhy);
        return TroubleStatus(1);
    }

    cCapsules = 0;
    ReadCapsuleList();
    if (ChooseBaseCapsule() != 0) {
        SealForgetKey(&keyCheck);
        return TroubleStatus(1);
    }

    printf("Found: %d capsules (= savings, sessions)\n", (int)cCapsules);
    if (szWantedCapsule[0] != '\0')
        printf("Going to compare current state with the capsule %s..\n", szBaseCapsule);
    else
        printf("Going to compare current state with the latest one..\n");
    printf("Press any key to Start. Press Ctrl-Break to Exit\n");
    /* The prompt must be seen before the wait, also when stdout is a pipe. */
    fflush(stdout);

    memset(&kki, 0, sizeof kki);
    KbdCharIn(&kki, IO_WAIT, 0);

    return SummaryEnd(EndRun(WriteReport() == 0));
}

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

/* The words after the drive that mean something. */
#define ADDED_ARGUMENT   "--added"
#define CAPSULE_ARGUMENT "--capsule"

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
 * TakeAddedOption - "--added" at argv[i]: the added-files page is wanted.
 * Takes the one word.
 */
static int TakeAddedOption(int argc, char *argv[], int i)
{
    (void)argc;
    (void)argv;
    (void)i;
    fAddedWanted = TRUE;
    return 1;
}

/*
 * TakeCapsuleOption - "--capsule NAME" at argv[i]: the capsule to compare
 * with instead of the latest.  Takes both words; 0 after a console line
 * when the name is missing, or longer than a list line can hold (no such
 * capsule can be listed).
 */
static int TakeCapsuleOption(int argc, char *argv[], int i)
{
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        printf("The option " CAPSULE_ARGUMENT " needs a capsule name.\n");
        return 0;
    }
    if (strlen(argv[i + 1]) >= sizeof szWantedCapsule) {
        printf("The capsule name after " CAPSULE_ARGUMENT " is too long to be listed.\n");
        return 0;
    }
    snprintf(szWantedCapsule, sizeof szWantedCapsule, "%s", argv[i + 1]);
    return 2;
}

/* One word after the drive and its handler, which returns how many words
 * it took, 0 to refuse the run. */
typedef struct _OPTION {
    PCSZ pszWord;
    int (*pfnTake)(int argc, char *argv[], int i);
} OPTION;

static const OPTION aOptions[] = {
    { ADDED_ARGUMENT,   TakeAddedOption },
    { CAPSULE_ARGUMENT, TakeCapsuleOption },
};

/*
 * TakeOptions - the words right after the drive, each by its handler.  The
 * first word that is none of them ends the options: it and every word
 * after it stay ignored, as they always were ("c: x --added" is the run
 * without --added).  0, or 1 when a handler refused.
 */
static int TakeOptions(int argc, char *argv[])
{
    int i = 2;

    while (i < argc) {
        int cTaken = -1;
        size_t iOpt;

        for (iOpt = 0; iOpt < sizeof aOptions / sizeof aOptions[0]; iOpt++) {
            if (strcmp(argv[i], aOptions[iOpt].pszWord) == 0) {
                cTaken = aOptions[iOpt].pfnTake(argc, argv, i);
                break;
            }
        }
        if (cTaken < 0)
            return 0;
        if (cTaken == 0)
            return 1;
        i += cTaken;
    }
    return 0;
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
 * main - the whole run on one thread.  Status 0 after the usage text and
 * after "Success."; 1 for a drive that does not exist, an option refused,
 * a key that cannot be had or a --capsule name the list does not hold
 * (nothing is created then), for a capsule that cannot be trusted, for a
 * report that could not be written whole, for a run that compared no file
 * and, with --added, for added files that could not
 * be looked for (EndRun).  Nothing is created on disk before the key press.
 */
int main(int argc, char *argv[])
{
    KBDKEYINFO kki;
    APIRET rc;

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
        return 0;
    }

    if (TakeOptions(argc, argv) != 0)
        return 1;
    snprintf(szDrive, sizeof szDrive, "%c:", argv[1][0]);
    CapsuleAnalyserStoreDir(szStoreDir, sizeof szStoreDir, szDrive);

    /* Without the drive every check would report its files absent and the
     * report would pass for a damaged system. */
    rc = QueryDrive(szDrive);
    if (rc == ERROR_INVALID_DRIVE || rc == ERROR_PATH_NOT_FOUND || rc == ERROR_FILE_NOT_FOUND) {
        printf("Drive %s does not exist (rc %u).\n", szDrive, (unsigned)rc);
        return 1;
    }

    /* Before the prompt: a key that cannot be had refuses the run while the
     * user is still there to see why. */
    CHAR szWhy[SEAL_WHY_MAX];
    if (SealLoadKey(&keyCheck, szWhy, sizeof szWhy) != 0) {
        printf("Analysis refused: %s.\n", szWhy);
        return 1;
    }

    cCapsules = 0;
    ReadCapsuleList();
    if (ChooseBaseCapsule() != 0) {
        SealForgetKey(&keyCheck);
        return 1;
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

    return EndRun(WriteReport() == 0);
}

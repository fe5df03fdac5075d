/*
 * state.cpp - the agent's start-up values that the snapshot job reads, and
 * the start-up steps that set them without a window.
 *
 * They live beside the job rather than in the window's start-up so that the
 * job can be linked and run on its own (tests drive it without a window);
 * start-up fills them before the window exists and never changes them.
 */
#include "agent.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "capsule.h"
#include "console.h"
#include "doscalls.h"
#include "fsquery.h"
#include "kitext.h"
#include "log.h"
#include "rctext.h"

CHAR szHome[512];
CHAR szStoreDir[256];

/* AgentReadHome - szHome (512 bytes) from HOME, empty when it is unset. */
void AgentReadHome(void)
{
    PCSZ pszHome = getenv("HOME");

    snprintf(szHome, sizeof szHome, "%s", pszHome ? pszHome : "");
}

/* AgentStoreTooLong - 1 when HOME is too long for szStoreDir (256 bytes):
 * the path formed from it is cut and names some other directory. */
int AgentStoreTooLong(void)
{
    return strlen(szHome) + sizeof "\\" CAPSULE_STORE_DIR > sizeof szStoreDir;
}

/*
 * AgentCreateStore - when szStoreDir is no directory, prints the trace line
 * and creates it (one level).  NO_ERROR when the store is a directory
 * afterwards (also when another process created it meanwhile), else
 * DosCreateDir's code.
 */
APIRET AgentCreateStore(void)
{
    APIRET rc;

    if (PathIsDir(szStoreDir))
        return NO_ERROR;
    ConsolePrintName("Creating new directory: %s\n", szStoreDir);
    rc = KitCreateDirPrivate(szStoreDir);
    if (rc != NO_ERROR && PathIsDir(szStoreDir))
        rc = NO_ERROR;
    return rc;
}

/*
 * AgentMakeStore - szStoreDir (256 bytes) as "%s\OS2KARVEX" from szHome,
 * unchanged (an unset HOME gives "\OS2KARVEX"), and the store directory
 * created when it is missing, after a trace line.  A store that is still no
 * directory afterwards (HOME names no folder of the drive, or a file is in
 * its place) is logged with the return code, so the user learns it before
 * pressing the button, not after; the window opens all the same.  A HOME too
 * long for the store path would leave a cut path naming some other
 * directory: then nothing is created and the fault is logged.
 */
void AgentMakeStore(void)
{
    CHAR   szShown[CONSOLE_NAME_SIZE];
    APIRET rc;

    CapsuleAgentStoreDir(szStoreDir, sizeof szStoreDir, szHome);
    if (AgentStoreTooLong()) {
        LogMsg(0, "HOME is too long for the capsule store path; no capsule can be stored");
        return;
    }
    rc = AgentCreateStore();
    if (rc != NO_ERROR)
        LogMsg(0, "The capsule store %s could not be created (rc %u%s); no capsule can be stored",
               ConsoleName(szStoreDir, szShown, sizeof szShown), (unsigned)rc, RcCause(rc));
}

/* AgentCheckBootDrive - logs that no capsule can be taken when the system
 * names no boot drive, or when the boot drive that QueryBootDrive found
 * does not exist. */
void AgentCheckBootDrive(void)
{
    if (szBootDrive[0] == '\0')
        LogMsg(0, "The system names no boot drive; no capsule can be taken");
    else if (!BootDriveExists())
        LogMsg(0, "The boot drive %s does not exist; no capsule can be taken", szBootDrive);
}

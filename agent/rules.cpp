/*
 * rules.cpp - the capsule's rules file: the extra entries the job's walk
 * used, kept beside its crcdata.csv (rulesfile.h), so that a later walk of
 * the drive can see it as the capsule saw it.
 */
#include <errno.h>
#include <stdio.h>

#include "capsule.h"
#include "kitext.h"
#include "crt.h"
#include "ignore.h"
#include "rulesfile.h"
#include "snapshot.h"

/*
 * WriteCapsuleRules - writes pszRulesPath (a CCHMAXPATH path in the new
 * capsule directory) with the rules in use, every time, also when there
 * are no extra entries: a capsule without the file would be walked later
 * by that run's environment.  It is written, flushed and put on the disk
 * before the CSV gets its name, so a capsule whose CSV is whole has its
 * rules whole too.  TRUE when it is on the disk; else FALSE with what
 * failed in *ppszWhat and the errno in *piErr.
 */
BOOL WriteCapsuleRules(PCSZ pszRulesPath, PCSZ *ppszWhat, int *piErr)
{
    FILE *pf = KitFopenPrivate(pszRulesPath, "w");
    BOOL  fOk = TRUE;

    *piErr = 0;
    if (pf == NULL) {
        *ppszWhat = CAPSULE_RULES_NAME " could not be created";
        *piErr = errno;
        return FALSE;
    }
    if (RulesWriteFile(pf, RulesInUse()) < 0 || fflush(pf) != 0) {
        *ppszWhat = CAPSULE_RULES_NAME " could not be written";
        *piErr = errno;
        fOk = FALSE;
    } else if (CrtSyncPath(pszRulesPath) != 0) {
        *ppszWhat = CAPSULE_RULES_NAME " could not be written to the disk";
        *piErr = errno;
        fOk = FALSE;
    }
    if (fclose(pf) != 0 && fOk) {
        *ppszWhat = CAPSULE_RULES_NAME " could not be closed";
        *piErr = errno;
        fOk = FALSE;
    }
    return fOk;
}

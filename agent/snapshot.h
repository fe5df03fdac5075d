/*
 * snapshot.h - the snapshot job's own state and its walker hooks, for the
 * job's files and for tests that look into a finished job.  The window side
 * needs only agent.h.
 */
#ifndef KARVEX_SNAPSHOT_H
#define KARVEX_SNAPSHOT_H

#include <stdio.h>
#include "os2def.h"
#include "agent.h"

/* ---- Job state: one job at a time, kept after the job ends ----------- */
extern CHAR  szCapsuleName[128];            /* "YYYYMMDD-HHMMSS" */
extern CHAR  szCapsuleDir[512];             /* szStoreDir, "\" and szCapsuleName */
extern FILE *pfCrcData;                     /* crcdata.csv while the job writes it */
extern CHAR  szWalkSource[CCHMAXPATH];      /* the boot drive's root when the walk starts */
extern CHAR  szWalkTarget[CCHMAXPATH];      /* always empty between walks */

/* Why the last job's capsule was not listed; empty when it was. */
extern CHAR  szCapsuleFault[256];
/* The records the last job wrote to its crcdata.csv. */
extern LONG  cCapsuleRecords;
/* The last job listed its capsule (a refused job lists none). */
extern BOOL  fCapsuleListed;

/* Walks the boot drive into the capsule's crcdata.csv; the walker's result. */
int WriteCrcData(void);

/* Writes the rules in use to the capsule's rules file pszRulesPath
 * (rules.cpp); FALSE with what failed and the errno. */
BOOL WriteCapsuleRules(PCSZ pszRulesPath, PCSZ *ppszWhat, int *piErr);

/* The walker's per-file action: the file queued for its CSV record, which
 * is written in walk order (during WriteCrcData).  Always 0. */
USHORT RecordFile(PSZ szSource, PSZ szTarget);

/* The walker's directory filter: 1 leaves the directory out. */
int IsIgnoredDir(PSZ szSource);
/* The walker's taker of hidden or system folders: 1 walks it all the same. */
int IsIncludedDir(PSZ szSource);

#endif

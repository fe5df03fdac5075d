/*
 * agent.h - the agent's process-wide state and the seams between its parts:
 * start-up and window, the snapshot job, the pixel probe.
 *
 * Everything here is written on the main thread during start-up, before the
 * window exists, and only read afterwards (the job's own state excepted).
 */
#ifndef KARVEX_AGENT_H
#define KARVEX_AGENT_H

#include "os2def.h"
#include "doscalls.h"
#include "kittune.h"

/* ---- Start-up and window (startup.cpp, window.cpp) -------------------- */
extern CHAR szHome[512];            /* HOME's value, empty when unset */
extern CHAR szStoreDir[256];        /* "%s\OS2KARVEX" from szHome */

/* Start-up steps that need no window, shared with the drivers that run the
 * job without one: szHome from HOME; szStoreDir from it, and the store
 * directory created when missing (a log line when it can be neither); the
 * boot drive's existence. */
void AgentReadHome(void);
void AgentMakeStore(void);
/* What each job checks again, since a store can go and come back: 1 when
 * HOME is too long for szStoreDir; the store created when it is missing
 * (NO_ERROR once it is a directory, else DosCreateDir's code). */
int AgentStoreTooLong(void);
APIRET AgentCreateStore(void);
/* One log line at start-up when the boot drive does not exist. */
void AgentCheckBootDrive(void);

/* ---- Snapshot job (snapshot.cpp) ------------------------------------- */
extern CHAR szBootDrive[3];         /* "A:" until QueryBootDrive found the boot drive;
                                       empty when the system names none */

/* The job thread's stack is SNAPSHOT_STACK_SIZE (kittune.h). */

/* 0 when the boot drive was found, 1 when the system query failed (the
 * boot drive is then A:), 2 when the system's value names no drive letter
 * (szBootDrive is then empty, and every job is refused). */
int QueryBootDrive(void);

/* 0 when the system knows no drive szBootDrive (unmapped, its folder gone);
 * a job is then refused.  Start-up says so once (AgentCheckBootDrive). */
int BootDriveExists(void);

/* Chooses the agent's walk (directory trace, ignore filter, missing-target
 * line, RecordFile) for every later walk; start-up calls it once. */
void SnapshotSetupWalker(void);

/* The job's thread function; the argument is not looked at.  A job started
 * while another runs is refused with a console line. */
void SnapshotThread(void *pArg);

/* Starts one snapshot job on a thread of its own of SNAPSHOT_STACK_SIZE
 * bytes, its id (a TID) in *ptid for whoever waits for it: the one way the window
 * and --collect start a job (jobstart.cpp).  DosCreateThread's code. */
APIRET AgentStartJob(PULONG ptid);

#endif

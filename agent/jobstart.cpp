/*
 * jobstart.cpp - AgentStartJob: the one way a snapshot job is started, by
 * the window's "Collect info" and by --collect alike.
 */
#include "agent.h"
#include "doscalls.h"

/* JobThread - the snapshot job as a thread of the Control Program. */
static VOID JobThread(ULONG ulParam)
{
    (void)ulParam;
    SnapshotThread(NULL);
}

/*
 * AgentStartJob - see agent.h.
 */
APIRET AgentStartJob(PULONG ptid)
{
    return DosCreateThread(ptid, JobThread, 0, 0, SNAPSHOT_STACK_SIZE);
}

/*
 * startup.cpp - the agent's entry: start-up in its fixed order, the window's
 * creation, the message loop and the tear-down.
 *
 *   1 process type          2 boot drive        3 HOME
 *   4 CRC-32 table and the agent's walk          5 store path
 *   6 store directory       7 system values     8 frame size
 *   9 anchor block         10 message queue    11 class MyWindow
 *  12 standard window      13 dialog           14 title
 *  15 place and show       16 message loop     17 tear-down
 *
 * Steps 10, 11, 12 and 15 end the program at once when they fail, with
 * status 0 and nothing undone: the end of the process releases it.  Step 9
 * fails when there is no display; the layer has then said so on standard
 * error and the agent ends with AGENT_EXIT_NO_DISPLAY.
 *
 * Before step 1 the settings are checked (SettingsCheck); one that cannot
 * be taken ends the program with status 1 and its console line.
 *
 * AgentCollect is the same start-up up to step 6 and then one snapshot job
 * instead of the window, for servers and scheduled jobs: no display needed.
 */
#include "window.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "agent.h"
#include "capsule.h"
#include "crc32.h"
#include "doscalls.h"
#include "fsquery.h"
#include "log.h"
#include "resources/resource.h"
#include "settings.h"
#include "snapshot.h"

/*
 * AgentSwitchProcessType - a text-mode program running in a window
 * (PT_WINDOWABLEVIO) becomes a Presentation Manager process (PT_PM); any
 * other type is left as found.
 */
static void AgentSwitchProcessType(void)
{
    PTIB ptib = NULL;
    PPIB ppib = NULL;

    DosGetInfoBlocks(&ptib, &ppib);
    if (ppib && ppib->pib_ultype == PT_WINDOWABLEVIO)
        ppib->pib_ultype = PT_PM;
}

/*
 * AgentQueryFrameSize - the thin-border and title bar metrics and the frame
 * size that leaves a client of AGENT_CLIENT_CX by AGENT_CLIENT_CY; no height
 * for the (empty) menu bar.
 */
static void AgentQueryFrameSize(void)
{
    cyTitleBar = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    cxBorder = WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
    cyBorder = WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER);
    cxFrame = 2 * cxBorder + AGENT_CLIENT_CX;
    cyFrame = 2 * cyBorder + cyTitleBar + AGENT_CLIENT_CY;
}

/*
 * AgentStartWithoutWindow - steps 1 to 6: everything a snapshot job reads
 * is set, and the store exists, before any job can start.  FALSE, after
 * the settings check's console line and before anything else, when a
 * setting cannot be taken: a capsule taken some other way than asked
 * would be kept as if it were right.
 */
static BOOL AgentStartWithoutWindow(void)
{
    if (!SettingsCheck()) {
        fflush(stdout);
        return FALSE;
    }
    AgentSwitchProcessType();
    QueryBootDrive();
    AgentCheckBootDrive();
    AgentReadHome();
    Crc32BuildTables();
    SnapshotSetupWalker();          /* the walk the snapshot job will use */
    AgentMakeStore();
    return TRUE;
}

/*
 * AgentCollect - the start-up without a window, then one snapshot job on a
 * thread of its own with the window's stack size, waited for.  The job
 * prints whether its capsule was listed; 0 when it was, 1 otherwise.
 */
int AgentCollect(void)
{
    TID tid;

    if (!AgentStartWithoutWindow())
        return 1;
    if (AgentStartJob(&tid) != NO_ERROR) {
        LogMsg(0, "The snapshot job could not be started");
        return 1;
    }
    DosWaitThread(&tid, DCWW_WAIT);
    return fCapsuleListed ? 0 : 1;
}

/*
 * AgentMain - the whole program (see the steps above).  0 after the window
 * closes and after every early stop but two: 1 for a setting refused, and
 * AGENT_EXIT_NO_DISPLAY when Presentation Manager cannot start.
 */
int AgentMain(void)
{
    HMQ hmq;
    QMSG qmsg;
    ULONG flFrame = AGENT_FRAME_FLAGS;

    if (!AgentStartWithoutWindow())
        return 1;
    AgentQueryFrameSize();

    hab = WinInitialize(0);
    if (!hab)
        return AGENT_EXIT_NO_DISPLAY;
    hmq = WinCreateMsgQueue(hab, 0);
    if (!hmq)
        return 0;
    if (!WinRegisterClass(hab, AGENT_CLASS, MyWindowProc, CS_SIZEREDRAW, 0))
        return 0;
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flFrame, AGENT_CLASS, "", 0, NULLHANDLE,
                                   ID_AGENT, &hwndClient);
    if (!hwndFrame)
        return 0;
    hwndDlg = WinLoadDlg(hwndClient, hwndClient, ParamsDlgProc, NULLHANDLE, IDD_PARAMS, NULL);
    WinSetWindowText(hwndFrame, AGENT_TITLE);
    if (!WinSetWindowPos(hwndFrame, HWND_TOP, AGENT_FRAME_X, AGENT_FRAME_Y, cxFrame, cyFrame,
                         SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE))
        return 0;

    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);

    WinDestroyWindow(hwndFrame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}

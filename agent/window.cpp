/*
 * window.cpp - the agent's main window: the client window procedure
 * (class MyWindow), the parameters dialog's procedure, and the sizing of
 * the dialog to the client.
 */
#include "window.h"

#include <stdio.h>

#include "agent.h"
#include "probe.h"
#include "resources/resource.h"

HAB  hab;
HWND hwndFrame;
HWND hwndClient;
HWND hwndDlg;

LONG cyTitleBar;
LONG cxBorder;
LONG cyBorder;
LONG cxFrame;
LONG cyFrame;

/*
 * SizeDlgToClient - places the parameters dialog at (0, 0) of the client and
 * sizes it cx by cy, leaving its z-order.  The platform's success flag;
 * before the dialog exists the call acts on a null handle and does nothing.
 */
BOOL SizeDlgToClient(USHORT cx, USHORT cy)
{
    return WinSetWindowPos(hwndDlg, HWND_TOP, 0, 0, cx, cy, SWP_SIZE | SWP_MOVE);
}

/*
 * MyWindowProc - the client window.  WM_SIZE sizes the dialog to the new
 * client size (low and high 16 bits of mp2); F3's IDM_EXIT posts WM_CLOSE,
 * and WM_CLOSE posts WM_QUIT, which ends the loop; the other commands go to
 * default processing; WM_PAINT is the pixel probe; the frame is not to
 * erase the client; the refresh request repaints the whole client (its
 * children not included).
 */
MRESULT EXPENTRY MyWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_SIZE:
        SizeDlgToClient(SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
        return 0;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == IDM_EXIT) {
            WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
            return 0;
        }
        break;
    case WM_PAINT:
        ProbePaint(hwnd);
        return 0;
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        return 0;
    case WM_ERASEBACKGROUND:
        return MRFROMSHORT(FALSE);
    case WM_AGENT_REFRESH:
        WinInvalidateRect(hwnd, NULL, FALSE);
        return 0;
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

/*
 * ParamsDlgProc - the parameters dialog.  "Collect info" prints
 * "BUTTON_START" and starts one snapshot job on a thread of its own
 * (AgentStartJob; the start's result is not looked at, and nothing waits
 * for the thread).  Every
 * other command is swallowed, so Escape's DID_CANCEL and the other
 * dismissing commands never close the dialog.
 */
MRESULT EXPENTRY ParamsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND) {
        if (SHORT1FROMMP(mp1) == IDB_COLLECT) {
            ULONG tid;
            printf("BUTTON_START\n");
            AgentStartJob(&tid);
        }
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

/*
 * window.h - the agent's start-up and main window: the window handles and
 * frame metrics of start-up, the entry, and the procedures of the client
 * window (class MyWindow) and of the parameters dialog.
 *
 * All of it lives on the main thread: start-up writes it before the message
 * loop, the procedures read it.
 */
#ifndef KARVEX_AGENT_WINDOW_H
#define KARVEX_AGENT_WINDOW_H

#include "os2def.h"
#include "pmwin.h"

/* ---- Geometry and names -------------------------------------------------- */
#define AGENT_CLIENT_CX     474     /* the client area the probe and dialog share */
#define AGENT_CLIENT_CY     154
#define AGENT_FRAME_X       100     /* the frame's lower-left corner on the screen */
#define AGENT_FRAME_Y       100

/* Title bar, system menu, empty menu, minimise button, dialog border, task
 * list entry, icon and accelerator table: 0xC917. */
#define AGENT_FRAME_FLAGS   (FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_MINBUTTON | \
                             FCF_DLGBORDER | FCF_TASKLIST | FCF_ICON | FCF_ACCELTABLE)

#define AGENT_CLASS         "MyWindow"
#define AGENT_TITLE         "OS/2 Karvex: Agent"

/* The refresh request: whoever posts it to the client has the probe redrawn. */
#define WM_AGENT_REFRESH    (WM_USER + 1)

/* The exit status when Presentation Manager cannot start (no display);
 * every other end of the agent is status 0. */
#define AGENT_EXIT_NO_DISPLAY 1

/* ---- Process-wide state of the window -------------------------------------- */
extern HAB  hab;
extern HWND hwndFrame;
extern HWND hwndClient;
extern HWND hwndDlg;

extern LONG cyTitleBar;             /* SV_CYTITLEBAR */
extern LONG cxBorder;               /* SV_CXBORDER */
extern LONG cyBorder;               /* SV_CYBORDER */
extern LONG cxFrame;                /* 2 * cxBorder + AGENT_CLIENT_CX */
extern LONG cyFrame;                /* 2 * cyBorder + cyTitleBar + AGENT_CLIENT_CY */

/* ---- startup.cpp ------------------------------------------------------------- */
/* The whole program: start-up, the message loop, tear-down.  0, or
 * AGENT_EXIT_NO_DISPLAY when there is no display. */
int AgentMain(void);
/* karvex-agent --collect: start-up without a window and one snapshot job;
 * 0 when its capsule was listed, 1 otherwise. */
int AgentCollect(void);

/* ---- window.cpp -------------------------------------------------------------- */
MRESULT EXPENTRY MyWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ParamsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL SizeDlgToClient(USHORT cx, USHORT cy);

#endif

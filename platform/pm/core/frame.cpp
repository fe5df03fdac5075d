/*
 * frame.cpp - the standard frame: WinCreateStdWindow, the frame's layout of
 * its client, and the frame procedure (commands and Close go to the client).
 *
 * Border and title bar: a frame lays its client out inside the metrics that
 * WinQuerySysValue reports, SV_CXBORDER and SV_CYBORDER for every border
 * style and SV_CYTITLEBAR for the title bar, so a frame sized from those
 * values has exactly the client size the program computed.  How large they
 * are is the backend's matter (see its SysValue).  An empty menu takes no
 * room.
 */
#include "pmcore.h"

RECTL PmFrameClientRect(const PmWindow *frame, LONG cx, LONG cy)
{
    LONG cxBorder = 0, cyBorder = 0, cyTitle = 0, cyMenu = 0;
    if (frame->flFrame & (FCF_BORDER | FCF_DLGBORDER | FCF_SIZEBORDER)) {
        cxBorder = WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
        cyBorder = WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER);
    }
    if (frame->flFrame & FCF_TITLEBAR)
        cyTitle = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    if ((frame->flFrame & FCF_MENU) && frame->pMenu && frame->pMenu->cItems > 0)
        cyMenu = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    RECTL r{cxBorder, cyBorder, cx - cxBorder, cy - cyBorder - cyTitle - cyMenu};
    if (r.xRight < r.xLeft)
        r.xRight = r.xLeft;
    if (r.yTop < r.yBottom)
        r.yTop = r.yBottom;
    return r;
}

/*
 * WinCreateStdWindow - a frame with the resources its flags ask for (by
 * idResources from hmod) and, when pszClientClass names a class, its client
 * with the id FID_CLIENT.  The frame starts at 0 by 0; WS_VISIBLE in flStyle
 * shows it at once.  A missing resource or class fails the call.
 */
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags,
                        PCSZ pszClientClass, PCSZ pszTitle, ULONG flClientStyle,
                        HMODULE hmod, ULONG idResources, PHWND phwndClient)
{
    PmWindow *parent = PmWin(hwndParent);
    if (phwndClient)
        *phwndClient = NULLHANDLE;
    if (!parent)
        return NULLHANDLE;
    ULONG fl = pflCreateFlags ? *pflCreateFlags : 0;
    USHORT id = (USHORT)idResources;
    const RESICON *pIcon = nullptr;
    const RESMENU *pMenu = nullptr;
    const RESACCELTABLE *pAccel = nullptr;
    if (((fl & FCF_ICON) && !(pIcon = (const RESICON *)PmQueryResource(hmod, RT_POINTER, id))) ||
        ((fl & FCF_MENU) && !(pMenu = (const RESMENU *)PmQueryResource(hmod, RT_MENU, id))) ||
        ((fl & FCF_ACCELTABLE) &&
         !(pAccel = (const RESACCELTABLE *)PmQueryResource(hmod, RT_ACCELTABLE, id)))) {
        return NULLHANDLE;
    }
    const PmClass *clientClass = nullptr;
    if (pszClientClass && *pszClientClass && !(clientClass = PmFindClass(pszClientClass)))
        return NULLHANDLE;
    PmWindow *frame = PmCreate(parent, PmFindClass(WC_FRAME), pszTitle, flStyle & ~WS_VISIBLE,
                               0, 0, 0, 0, NULLHANDLE, HWND_TOP, id, "", nullptr,
                               [&](PmWindow *w) {
                                   w->flFrame = fl;
                                   w->pIcon = pIcon;
                                   w->pMenu = pMenu;
                                   w->pAccel = pAccel;
                               });
    if (!frame)
        return NULLHANDLE;
    if (pIcon)
        PmBack()->SetIcon(frame);
    if (clientClass) {
        PmWindow *client = PmCreate(frame, clientClass, "", flClientStyle | WS_VISIBLE, 0, 0, 0, 0,
                                    frame->hwnd, HWND_BOTTOM, FID_CLIENT, "", nullptr);
        if (!client) {
            WinDestroyWindow(frame->hwnd);
            return NULLHANDLE;
        }
        if (phwndClient)
            *phwndClient = client->hwnd;
    }
    if (flStyle & WS_VISIBLE)
        PmSetPos(frame, NULLHANDLE, 0, 0, 0, 0, SWP_SHOW);
    return frame->hwnd;
}

/*
 * PmFrameProc - the frame class.  WM_SIZE lays the client out; WM_COMMAND
 * and WM_HELP (from the accelerator table) go to the client; Close, from
 * the system menu or the window manager, reaches the client as WM_CLOSE.
 * A frame inside another window (a dialog) paints nothing of its own.
 */
MRESULT EXPENTRY PmFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PmWindow *w = PmWin(hwnd);
    if (!w)
        return 0;
    PmWindow *client = PmWin(WinWindowFromID(hwnd, FID_CLIENT));
    switch (msg) {
    case WM_SIZE:
        if (client) {
            RECTL r = PmFrameClientRect(w, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
            PmSetPos(client, NULLHANDLE, r.xLeft, r.yBottom, r.xRight - r.xLeft,
                     r.yTop - r.yBottom, SWP_MOVE | SWP_SIZE);
        }
        return 0;
    case WM_COMMAND:
    case WM_HELP:
        return client ? PmSend(client, msg, mp1, mp2) : 0;
    case WM_SYSCOMMAND:
        if (SHORT1FROMMP(mp1) == SC_CLOSE)
            WinPostMsg(client ? client->hwnd : hwnd, WM_CLOSE, MPVOID, MPVOID);
        return 0;
    case WM_CLOSE:
        if (client)
            return PmSend(client, WM_CLOSE, mp1, mp2);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_PAINT: {
        RECTL rcl;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
        if (!w->fTransparent &&
            (!client || PmSend(client, WM_ERASEBACKGROUND, MPFROMLONG(hps), MPFROMP(&rcl))))
            WinFillRect(hps, &rcl, CLR_PALEGRAY);
        WinEndPaint(hps);
        return 0;
    }
    case WM_ERASEBACKGROUND:
        return MRFROMSHORT(TRUE);
    case WM_CHAR:
        return MRFROMSHORT(FALSE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

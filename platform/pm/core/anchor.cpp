/*
 * anchor.cpp - the anchor block, the message queue handle, system values and
 * the choice of backend.
 *
 * There is one PM thread, one anchor block and one queue per program, as the
 * kit needs; a second WinInitialize on the same program hands back the same
 * anchor block.
 */
#include "pmcore.h"

#include <stdio.h>

namespace {

std::unique_ptr<PmBackend> g_backend;

constexpr HAB kHab = 0x0001;
constexpr HMQ kHmq = 0x0001;

}  // namespace

PmState &Pm()
{
    static PmState state;
    return state;
}

PmBackend *PmBack()
{
    if (!g_backend)
        g_backend.reset(PmCreateX11Backend());
    return g_backend.get();
}

void PmInstallBackend(PmBackend *backend)
{
    if (Pm().fOpen)
        WinTerminate(Pm().hab);
    g_backend.reset(backend);
}

/*
 * WinInitialize - opens the backend (the X display) and sets up the desktop
 * window and the preregistered classes.  NULLHANDLE when the backend cannot
 * open; it has then said why on standard error.
 */
HAB WinInitialize(ULONG flOptions)
{
    (void)flOptions;
    PmState &pm = Pm();
    if (pm.fOpen)
        return pm.hab;
    if (!PmBack()->Open())
        return NULLHANDLE;
    pm.fOpen = true;
    pm.hab = kHab;
    pm.desktop = PmWindow();
    pm.desktop.hwnd = HWND_DESKTOP;
    pm.desktop.kind = PMK_DESKTOP;
    pm.desktop.fVisible = true;
    pm.desktop.cx = PmBack()->SysValue(SV_CXSCREEN);
    pm.desktop.cy = PmBack()->SysValue(SV_CYSCREEN);
    PmRegisterBuiltinClasses();
    return pm.hab;
}

/*
 * WinTerminate - destroys the windows still there, drops the queue and the
 * classes and closes the backend.  The program may initialise again.
 */
BOOL WinTerminate(HAB hab)
{
    PmState &pm = Pm();
    if (!pm.fOpen || hab != pm.hab)
        return FALSE;
    std::vector<HWND> tops;
    for (PmWindow *w : pm.desktop.children)
        tops.push_back(w->hwnd);
    for (HWND h : tops)
        WinDestroyWindow(h);
    pm.spaces.clear();
    PmDropQueue();
    pm.classes.clear();
    pm.hmq = NULLHANDLE;
    pm.hwndFocus = pm.hwndActive = pm.hwndCapture = NULLHANDLE;
    PmBack()->Close();
    pm.fOpen = false;
    pm.hab = NULLHANDLE;
    return TRUE;
}

/* WinCreateMsgQueue - the program's one queue; a second is refused. */
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg)
{
    (void)cmsg;
    PmState &pm = Pm();
    if (!pm.fOpen || hab != pm.hab)
        return NULLHANDLE;
    if (pm.hmq)
        return NULLHANDLE;
    pm.hmq = kHmq;
    return pm.hmq;
}

/* WinDestroyMsgQueue - drops whatever is still queued. */
BOOL WinDestroyMsgQueue(HMQ hmq)
{
    PmState &pm = Pm();
    if (!pm.hmq || hmq != pm.hmq)
        return FALSE;
    PmDropQueue();
    pm.hmq = NULLHANDLE;
    return TRUE;
}

/*
 * WinQuerySysValue - a metric of the window system.  Works before
 * WinInitialize, as programs size their frames first; the screen's size is
 * known once the display is open.
 */
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue)
{
    (void)hwndDesktop;
    PmState &pm = Pm();
    if (pm.fOpen && iSysValue == SV_CXSCREEN)
        return pm.desktop.cx;
    if (pm.fOpen && iSysValue == SV_CYSCREEN)
        return pm.desktop.cy;
    return PmBack()->SysValue(iSysValue);
}

/* WinQueryPointerPos - the pointer in screen coordinates. */
BOOL WinQueryPointerPos(HWND hwndDesktop, PPOINTL pptl)
{
    (void)hwndDesktop;
    if (!Pm().fOpen || !pptl)
        return FALSE;
    PmBack()->PointerPos(pptl);
    return TRUE;
}

void PmDesktopSize(LONG *pcx, LONG *pcy)
{
    *pcx = Pm().desktop.cx;
    *pcy = Pm().desktop.cy;
}

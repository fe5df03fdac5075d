/*
 * pmcore.h - Presentation Manager's own state, shared by the files of
 * platform/pm/core, and the entry points through which a backend reports
 * input.
 *
 * Everything but the queue belongs to the one PM thread (the thread that
 * called WinInitialize); WinPostMsg alone may come from other threads, so
 * the queue has its lock.
 */
#ifndef KARVEX_PMCORE_H
#define KARVEX_PMCORE_H

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pmbackend.h"
#include "pmlock.h"
#include "pmgpi.h"
#include "pmres.h"
#include "pmwin.h"

struct PmClass {
    std::string name;
    PFNWP pfn = nullptr;
    ULONG flStyle = 0;
    ULONG cbWindowData = 0;
};

enum PmKind { PMK_DESKTOP, PMK_FRAME, PMK_BUTTON, PMK_CLIENT };

struct PmWindow {
    HWND hwnd = NULLHANDLE;
    PmKind kind = PMK_CLIENT;
    PmWindow *parent = nullptr;
    HWND hwndOwner = NULLHANDLE;
    std::vector<PmWindow *> children;   /* front() is the top of the z-order */
    const PmClass *cls = nullptr;
    PFNWP pfn = nullptr;
    ULONG flStyle = 0;                  /* WS_VISIBLE is kept in fVisible */
    USHORT id = 0;
    std::string text;
    LONG x = 0, y = 0, cx = 0, cy = 0;  /* within the parent, PM coordinates */
    bool fVisible = false;
    bool fDestroying = false;
    /* Paints nothing of its own and shows only its children: frames inside
     * another window (dialogs), so that the parent's drawing stays visible. */
    bool fTransparent = false;

    bool fUpdate = false;               /* needs painting within rclUpdate */
    RECTL rclUpdate{};

    std::string fontNameSize;           /* PP_FONTNAMESIZE, "" for the default */

    /* Frames. */
    ULONG flFrame = 0;
    const RESICON *pIcon = nullptr;
    const RESMENU *pMenu = nullptr;
    const RESACCELTABLE *pAccel = nullptr;
    bool fDialog = false;
    ULONG ulDlgResult = 0;

    /* Push buttons. */
    bool fTracking = false;             /* button 1 went down over it */
    bool fHilite = false;               /* drawn pressed */
    bool fSpaceDown = false;

    void *pBackend = nullptr;           /* the backend's own record */
};

/* A presentation space: a window's (or the screen's) drawing state. */
struct PmPS {
    HPS hps = NULLHANDLE;
    PmWindow *w = nullptr;              /* NULL for the screen */
    bool fPaint = false;                /* from WinBeginPaint */
    bool fClip = false;
    RECTL rclClip{};
    bool fRGB = false;
    LONG lColor = CLR_DEFAULT;
    LONG lBackColor = CLR_DEFAULT;
    LONG lBackMix = BM_DEFAULT;
    LONG lCharMode = CM_DEFAULT;
    LONG lcid = LCID_DEFAULT;
    POINTL ptlCur{};
    std::map<LONG, PmFont *> fonts;
};

struct PmState {
    PmBackend *backend = nullptr;
    bool fOpen = false;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;

    PmWindow desktop;
    std::map<HWND, std::unique_ptr<PmWindow>> windows;
    ULONG ulNextHwnd = 0x80000001UL;
    std::vector<std::unique_ptr<PmClass>> classes;
    HWND hwndFocus = NULLHANDLE;
    HWND hwndActive = NULLHANDLE;
    HWND hwndCapture = NULLHANDLE;

    PmLock lockQueue;
    std::deque<QMSG> queue;

    std::map<HPS, std::unique_ptr<PmPS>> spaces;
    ULONG ulNextHps = 0x40000001UL;
};

PmState &Pm();
/* The system's backend, created on first use (X11 unless a test installed
 * another before). */
PmBackend *PmBack();
void PmInstallBackend(PmBackend *backend);     /* takes ownership */
/* The resource of that type and id in the module, or NULL.  Only the
 * program's own module (NULLHANDLE) exists here (core/resource.cpp). */
const void *PmQueryResource(HMODULE hmod, USHORT usType, USHORT usId);

/* ---- Windows (core/window.cpp) -------------------------------------------- */
/* NULL for a handle that names no window; HWND_DESKTOP gives the desktop. */
PmWindow *PmWin(HWND hwnd);
PmWindow *PmCreate(PmWindow *parent, const PmClass *cls, PCSZ pszText, ULONG flStyle,
                   LONG x, LONG y, LONG cx, LONG cy, HWND hwndOwner, HWND hwndBehind,
                   USHORT id, const std::string &fontNameSize, PVOID pCtlData);
/* As above; init fills the class-specific fields before the backend sees them. */
PmWindow *PmCreate(PmWindow *parent, const PmClass *cls, PCSZ pszText, ULONG flStyle,
                   LONG x, LONG y, LONG cx, LONG cy, HWND hwndOwner, HWND hwndBehind,
                   USHORT id, const std::string &fontNameSize, PVOID pCtlData,
                   const std::function<void(PmWindow *)> &init);
const PmClass *PmFindClass(PCSZ pszClass);
bool PmIsShowing(const PmWindow *w);
bool PmIsTopLevel(const PmWindow *w);
PmWindow *PmTopLevelOf(PmWindow *w);
/* w's lower-left corner in screen coordinates. */
POINTL PmScreenOrigin(const PmWindow *w);
MRESULT PmSend(PmWindow *w, ULONG msg, MPARAM mp1, MPARAM mp2);
void PmSetPos(PmWindow *w, HWND hwndBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
void PmSetFocus(PmWindow *w);
/* The desktop's size; the screen's once the backend is open. */
void PmDesktopSize(LONG *pcx, LONG *pcy);
void PmRegisterBuiltinClasses();

/* ---- Frames and buttons (core/frame.cpp, core/button.cpp) ------------------ */
MRESULT EXPENTRY PmFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY PmButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
/* The client's rectangle within a frame of cx by cy. */
RECTL PmFrameClientRect(const PmWindow *frame, LONG cx, LONG cy);
/* Turns a WM_CHAR into the command of the first matching accelerator of the
 * frames above its window; true when it did. */
bool PmTranslateAccel(QMSG *pqmsg);

/* ---- Painting (core/paint.cpp, core/gpi.cpp) ---------------------------------- */
void PmInvalidate(PmWindow *w, const RECTL *prcl, bool fChildren);
/* The first showing window that needs painting, parents before children. */
PmWindow *PmFindPaintWindow();
PmPS *PmSpace(HPS hps);
HPS PmNewSpace(PmWindow *w, bool fPaint, const RECTL *prclClip);
void PmFreeSpace(HPS hps);
ULONG PmResolveColor(const PmPS *ps, LONG lColor, bool fBackground);
/* Parses "points.face"; false when the text has no such form. */
bool PmParseFontNameSize(const std::string &nameSize, PmFontRequest *pWant);
/* The font a window draws its text with: its PP_FONTNAMESIZE or the
 * system's default ("9.WarpSans"). */
PmFont *PmWindowFont(const PmWindow *w);
extern const char *const pszPmDefaultFont;

/* ---- Queue (core/queue.cpp) ---------------------------------------------------- */
void PmPostQmsg(const QMSG &qmsg);
void PmDropQueue();

/* ---- Input from a backend -------------------------------------------------------- */
/* A key: the WM_CHAR flags without KC_SCANCODE/repeat, the scan code, the
 * character (0 for none) and the virtual key (0 for none).  It goes to the
 * focus window, or the active frame. */
void PmInputKey(USHORT fsKC, UCHAR uchScan, USHORT usChar, USHORT usVk);
/* A pointer message at a point of w; the capture window gets it if set. */
void PmInputMouse(PmWindow *w, ULONG msg, LONG x, LONG y, USHORT fsKC);
/* The window system asks a top-level frame to close. */
void PmInputClose(PmWindow *w);
/* A message posted from another program.  Only messages that carry plain
 * values are taken: no system message whose parameters point to memory. */
bool PmInputPost(PmWindow *w, ULONG msg, ULONG mp1, ULONG mp2);
bool PmExternalMessageAllowed(ULONG msg);
/* Part of w shows anew and must be painted. */
void PmInputExpose(PmWindow *w, const RECTL &rcl);
/* The window system moved or sized a top-level window itself. */
void PmInputGeometry(PmWindow *w, LONG x, LONG y, LONG cx, LONG cy);

#endif /* KARVEX_PMCORE_H */

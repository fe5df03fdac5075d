/*
 * pmbackend.h - the one interface between Presentation Manager's logic
 * (platform/pm/core) and a window system that shows it.
 *
 * The core owns every window's PM state: tree, geometry in PM coordinates,
 * visibility, text, update regions, focus, queue.  A backend mirrors that
 * state on its system, draws what the core asks, reads the screen, and
 * reports input through the PmInput... functions of pmcore.h.
 *
 * What of the core's PmWindow (pmcore.h) a backend may read, and only in a
 * call from the core or its own event handling, on the message queue's
 * thread, which alone changes a window: the tree
 * (parent, children in z-order), hwnd and id, text, the rectangle in PM
 * coordinates (x, y, cx, cy), fVisible, fTransparent, and of a top-level
 * frame flFrame and pIcon.  The one field it writes is pBackend, its own
 * record of the window, set in CreateWindow and cleared in DestroyWindow.
 * Every other field is the core's alone; a backend that needs more of a
 * window asks for it here, as a parameter of a call below.
 *
 * Two backends exist: X11 (platform/pm/x11), the real one, and null
 * (platform/pm/null, the os2pm_null library that only tests link), which
 * keeps pictures in memory so that tests can drive window logic without a
 * display.
 */
#ifndef KARVEX_PMBACKEND_H
#define KARVEX_PMBACKEND_H

#include <string>

#include "pmwin.h"

struct PmWindow;

/* What a font is asked for: PM's face name and a height in pixels. */
struct PmFontRequest {
    std::string face;           /* "Courier", "WarpSans" */
    LONG lPixelSize = 12;       /* em height in pixels */
    bool fBold = false;
    bool fItalic = false;
    bool fAntialias = true;
};

/* A font as opened by a backend; the core only reads the metrics. */
struct PmFont {
    PmFontRequest asked;
    std::string family;         /* what the backend matched */
    LONG lAscent = 0;
    LONG lDescent = 0;
    LONG lAveCharWidth = 0;     /* average advance of the Latin letters */
    LONG lMaxCharInc = 0;
};

class PmBackend {
public:
    virtual ~PmBackend() = default;
    virtual const char *Name() const = 0;

    /* Connects to the window system; false (reason on standard error) when
     * it is absent.  Close undoes whatever Open did, also half of it. */
    virtual bool Open() = 0;
    virtual void Close() = 0;

    /* A system value; 0 for those the backend does not know.  Must work
     * before Open for the frame metrics (programs size frames before they
     * initialise, as PM allows). */
    virtual LONG SysValue(LONG iSysValue) = 0;

    /* ---- Windows: mirror the core's state of w -------------------------- */
    virtual bool CreateWindow(PmWindow *w) = 0;
    virtual void DestroyWindow(PmWindow *w) = 0;
    virtual void SetGeometry(PmWindow *w) = 0;  /* w's rectangle within its parent */
    virtual void SetVisible(PmWindow *w) = 0;   /* w->fVisible */
    virtual void SetText(PmWindow *w) = 0;
    virtual void SetIcon(PmWindow *w) = 0;      /* w->pIcon of a top-level frame */
    virtual void Activate(PmWindow *w) = 0;     /* keyboard input to a top-level frame */
    virtual void Restack(PmWindow *w) = 0;      /* w's place among its siblings */
    /* A transparent window shows only its children (w->fTransparent). */
    virtual void UpdateShape(PmWindow *w) = 0;

    /* ---- Events ----------------------------------------------------------- */
    /* Delivers pending input through PmInput...; with fBlock waits until
     * something arrives or Wake is called.  False when no input can ever
     * come again (the null backend's script has ended). */
    virtual bool PumpEvents(bool fBlock) = 0;
    /* Ends a blocking PumpEvents; safe from any thread. */
    virtual void Wake() = 0;

    /* ---- Drawing, in w's PM coordinates; prclClip NULL: the whole window - */
    virtual void FillRect(PmWindow *w, const RECTL *prclClip, const RECTL &rcl, ULONG rgb) = 0;
    virtual void Line(PmWindow *w, const RECTL *prclClip, POINTL a, POINTL b, ULONG rgb) = 0;
    /* Never NULL: a backend falls back to some font of its own. */
    virtual PmFont *OpenFont(const PmFontRequest &want) = 0;
    virtual LONG TextWidth(PmFont *font, PCSZ pch, LONG cb) = 0;
    /* Text on the base line through pt; pBackground: fill the cells first. */
    virtual void Text(PmWindow *w, const RECTL *prclClip, PmFont *font, POINTL pt,
                      PCSZ pch, LONG cb, ULONG rgbFore, const ULONG *pBackground) = 0;
    virtual void Flush() = 0;

    /* ---- The screen ---------------------------------------------------------- */
    /* 0xRRGGBB of the screen pixel at a PM screen point, -1 when unreadable. */
    virtual LONG ScreenPel(LONG x, LONG y) = 0;
    virtual void PointerPos(POINTL *pptl) = 0;
};

/* The backends' create functions. */
PmBackend *PmCreateX11Backend();
PmBackend *PmCreateNullBackend();

#endif /* KARVEX_PMBACKEND_H */

/*
 * x11_backend.h - the X11 backend's own state, shared by its files: one file
 * per concern (display, windows, events, painting, fonts, screen reads,
 * posted messages), each implementing its part of X11Backend.
 *
 * Every PM window is a real X window: top-level frames are children of the
 * root, the rest children of their PM parent's X window.  PM coordinates
 * (lower left, y up) become X's here and nowhere else.
 */
#ifndef KARVEX_X11_BACKEND_H
#define KARVEX_X11_BACKEND_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xft/Xft.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "pmcore.h"

struct X11Win {
    PmWindow *w = nullptr;
    Window xid = 0;
    XftDraw *draw = nullptr;
    bool fMapNotified = false;      /* a top-level window the server has mapped */
    bool fWantFocus = false;        /* activated: take the keyboard once mapped */
    int cxAsked = 0, cyAsked = 0;   /* the size last asked of the server */
};

struct X11Font : PmFont {
    XftFont *xft = nullptr;
};

class X11Backend final : public PmBackend {
public:
    ~X11Backend() override { Close(); }
    const char *Name() const override { return "x11"; }

    /* x11_display.cpp */
    bool Open() override;
    void Close() override;
    LONG SysValue(LONG iSysValue) override;

    /* x11_window.cpp */
    bool CreateWindow(PmWindow *w) override;
    void DestroyWindow(PmWindow *w) override;
    void SetGeometry(PmWindow *w) override;
    void SetVisible(PmWindow *w) override;
    void SetText(PmWindow *w) override;
    void SetIcon(PmWindow *w) override;
    void Activate(PmWindow *w) override;
    void Restack(PmWindow *w) override;
    void UpdateShape(PmWindow *w) override;

    /* x11_events.cpp */
    bool PumpEvents(bool fBlock) override;
    void Wake() override;

    /* x11_paint.cpp */
    void FillRect(PmWindow *w, const RECTL *prclClip, const RECTL &rcl, ULONG rgb) override;
    void Line(PmWindow *w, const RECTL *prclClip, POINTL a, POINTL b, ULONG rgb) override;
    void Flush() override;

    /* x11_font.cpp */
    PmFont *OpenFont(const PmFontRequest &want) override;
    LONG TextWidth(PmFont *font, PCSZ pch, LONG cb) override;
    void Text(PmWindow *w, const RECTL *prclClip, PmFont *font, POINTL pt, PCSZ pch, LONG cb,
              ULONG rgbFore, const ULONG *pBackground) override;

    /* x11_screen.cpp */
    LONG ScreenPel(LONG x, LONG y) override;
    void PointerPos(POINTL *pptl) override;

private:
    /* x11_window.cpp */
    XRectangle RectOf(const PmWindow *w) const;     /* w's X rectangle in its X parent */
    void SyncMapped(PmWindow *w);
    void SetTopLevelHints(PmWindow *w);
    void SetSizeHints(PmWindow *w);

    /* x11_events.cpp */
    void Handle(XEvent &ev);
    void HandleKey(XKeyEvent &ev);
    void HandleClientMessage(PmWindow *w, XClientMessageEvent &ev);
    void HandleConfigure(PmWindow *w, XConfigureEvent &ev);

    /* x11_paint.cpp */
    unsigned long PixelOf(ULONG rgb);
    ULONG RgbOf(unsigned long pixel);
    void ClipGC(const PmWindow *w, const RECTL *prclClip);
    bool ClipRect(const PmWindow *w, const RECTL *prclClip, XRectangle *pxr) const;

    X11Win *XOf(const PmWindow *w) const { return w ? (X11Win *)w->pBackend : nullptr; }
    PmWindow *PmOf(Window xid) const;
    void FreeFonts();

public:
    Display *dpy = nullptr;
    int scr = 0;
    Window root = 0;
    Visual *visual = nullptr;
    Colormap cmap = 0;
    int depth = 0;
    GC gc = nullptr;
    bool fShape = false;
    int afdWake[2] = {-1, -1};
    LONG cxScreen = 0, cyScreen = 0;

    Atom atomProtocols = 0, atomDeleteWindow = 0, atomPing = 0;
    Atom atomNetName = 0, atomNetIconName = 0, atomUtf8 = 0, atomNetIcon = 0, atomNetPid = 0;
    Atom atomMotifHints = 0, atomWindowType = 0, atomWindowTypeNormal = 0;
    Atom atomPost = 0, atomWindowId = 0;

    std::unordered_map<Window, PmWindow *> byXid;
    std::map<std::string, std::unique_ptr<X11Font>> fonts;
    std::unordered_map<ULONG, unsigned long> colourCache;   /* non-TrueColor visuals */
};

/* The count of X errors the handler has taken since the display opened. */
unsigned long X11ErrorCount();

#endif /* KARVEX_X11_BACKEND_H */

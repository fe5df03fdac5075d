/*
 * x11_window.cpp - PM windows as X windows: creation, places and sizes,
 * mapping, titles, the icon, the window manager's hints, stacking, focus,
 * and the shape of transparent windows.
 */
#include "x11_backend.h"

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "x11_post.h"

namespace {

constexpr unsigned long kFrameBackground = 0xCCCCCC;

/* _MOTIF_WM_HINTS: the decorations and functions a frame's flags ask for. */
struct MotifHints {
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
};
constexpr unsigned long MWM_HINTS_FUNCTIONS = 1, MWM_HINTS_DECORATIONS = 2;
constexpr unsigned long MWM_FUNC_RESIZE = 2, MWM_FUNC_MOVE = 4, MWM_FUNC_MINIMIZE = 8,
                        MWM_FUNC_MAXIMIZE = 16, MWM_FUNC_CLOSE = 32;
constexpr unsigned long MWM_DECOR_BORDER = 2, MWM_DECOR_RESIZEH = 4, MWM_DECOR_TITLE = 8,
                        MWM_DECOR_MENU = 16, MWM_DECOR_MINIMIZE = 32, MWM_DECOR_MAXIMIZE = 64;

/* The icon image to show for each size: the deepest one the screen can show. */
std::vector<const RESICONIMAGE *> PickImages(const RESICON *icon, int depth)
{
    std::map<int, const RESICONIMAGE *> bySize;
    for (USHORT i = 0; icon && i < icon->cImages; i++) {
        const RESICONIMAGE *img = &icon->aImages[i];
        if (!img->apszRows || !img->aPalette || img->cx == 0 || img->cy == 0 ||
            img->cBitCount > depth)
            continue;
        int key = img->cx * 65536 + img->cy;
        auto it = bySize.find(key);
        if (it == bySize.end() || it->second->cBitCount < img->cBitCount)
            bySize[key] = img;
    }
    std::vector<const RESICONIMAGE *> out;
    for (auto &kv : bySize)
        out.push_back(kv.second);
    return out;
}

/* ARGB of one pixel; characters not in the palette, and rows cut short,
 * are transparent. */
unsigned long Argb(const RESICONIMAGE *img, int x, int y)
{
    PCSZ row = img->apszRows[y];
    if (!row)
        return 0;
    for (int i = 0; i < x; i++)
        if (!row[i])
            return 0;
    for (USHORT k = 0; k < img->cPalette; k++)
        if (img->aPalette[k].ch == row[x])
            return img->aPalette[k].lColor < 0 ? 0
                                               : 0xFF000000UL | (unsigned long)img->aPalette[k].lColor;
    return 0;
}

}  // namespace

/* RectOf - PM's lower-left origin turned into X's upper-left one, within
 * the parent's height.  X has no empty windows: a window of 0 width or
 * height is 1 by 1 and kept unmapped. */
XRectangle X11Backend::RectOf(const PmWindow *w) const
{
    LONG cyParent = w->parent ? w->parent->cy : cyScreen;
    XRectangle r;
    r.x = (short)w->x;
    r.y = (short)(cyParent - (w->y + w->cy));
    r.width = (unsigned short)std::max<LONG>(w->cx, 1);
    r.height = (unsigned short)std::max<LONG>(w->cy, 1);
    return r;
}

void X11Backend::SyncMapped(PmWindow *w)
{
    X11Win *xw = XOf(w);
    if (!xw || !xw->xid)
        return;
    if (w->fVisible && w->cx > 0 && w->cy > 0)
        XMapWindow(dpy, xw->xid);
    else
        XUnmapWindow(dpy, xw->xid);
}

bool X11Backend::CreateWindow(PmWindow *w)
{
    if (!dpy)
        return false;
    bool fTop = PmIsTopLevel(w);
    X11Win *xwParent = XOf(w->parent);
    Window xParent = fTop ? root : (xwParent ? xwParent->xid : 0);
    if (!xParent)
        return false;
    auto xw = std::make_unique<X11Win>();
    xw->w = w;
    XRectangle r = RectOf(w);
    XSetWindowAttributes a{};
    unsigned long mask = CWEventMask | CWColormap;
    a.colormap = cmap;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask |
                   KeyPressMask | KeyReleaseMask;
    if (fTop) {
        a.event_mask |= StructureNotifyMask | FocusChangeMask;
        a.background_pixel = PixelOf(kFrameBackground);
        mask |= CWBackPixel;
    } else {
        /* Windows below a frame paint all of themselves: no background for
         * the server to clear first. */
        a.background_pixmap = None;
        mask |= CWBackPixmap;
    }
    xw->xid = XCreateWindow(dpy, xParent, r.x, r.y, r.width, r.height, 0, depth, InputOutput,
                            visual, mask, &a);
    if (!xw->xid)
        return false;
    xw->cxAsked = r.width;
    xw->cyAsked = r.height;
    byXid[xw->xid] = w;
    w->pBackend = xw.release();
    X11Win *x = XOf(w);
    unsigned long id = w->id;
    XChangeProperty(dpy, x->xid, atomWindowId, XA_CARDINAL, 32, PropModeReplace,
                    (unsigned char *)&id, 1);
    if (fTop)
        SetTopLevelHints(w);
    if (!w->text.empty())
        SetText(w);
    if (w->fTransparent)
        UpdateShape(w);
    return true;
}

void X11Backend::DestroyWindow(PmWindow *w)
{
    X11Win *xw = XOf(w);
    if (!xw)
        return;
    if (dpy) {
        if (xw->draw)
            XftDrawDestroy(xw->draw);
        if (xw->xid) {
            byXid.erase(xw->xid);
            XDestroyWindow(dpy, xw->xid);
        }
    }
    delete xw;
    w->pBackend = nullptr;
}

void X11Backend::SetGeometry(PmWindow *w)
{
    X11Win *xw = XOf(w);
    if (!xw || !xw->xid)
        return;
    XRectangle r = RectOf(w);
    if (PmIsTopLevel(w))
        SetSizeHints(w);
    xw->cxAsked = r.width;
    xw->cyAsked = r.height;
    XMoveResizeWindow(dpy, xw->xid, r.x, r.y, r.width, r.height);
    SyncMapped(w);
}

void X11Backend::SetVisible(PmWindow *w)
{
    SyncMapped(w);
}

/* SetText - WM_NAME (and _NET_WM_NAME in UTF-8) of every window, so that
 * tools find a frame by its title and a button by its text. */
void X11Backend::SetText(PmWindow *w)
{
    X11Win *xw = XOf(w);
    if (!xw || !xw->xid)
        return;
    char *list[1] = {const_cast<char *>(w->text.c_str())};
    XTextProperty tp{};
    if (Xutf8TextListToTextProperty(dpy, list, 1, XStdICCTextStyle, &tp) >= Success) {
        XSetWMName(dpy, xw->xid, &tp);
        if (PmIsTopLevel(w))
            XSetWMIconName(dpy, xw->xid, &tp);
        XFree(tp.value);
    }
    const unsigned char *p = (const unsigned char *)w->text.c_str();
    int n = (int)w->text.size();
    XChangeProperty(dpy, xw->xid, atomNetName, atomUtf8, 8, PropModeReplace, p, n);
    if (PmIsTopLevel(w))
        XChangeProperty(dpy, xw->xid, atomNetIconName, atomUtf8, 8, PropModeReplace, p, n);
}

/* SetIcon - _NET_WM_ICON, one ARGB image per size, from the frame's icon
 * resource.  Property data of format 32 is an array of C longs. */
void X11Backend::SetIcon(PmWindow *w)
{
    X11Win *xw = XOf(w);
    if (!xw || !xw->xid)
        return;
    std::vector<unsigned long> data;
    for (const RESICONIMAGE *img : PickImages(w->pIcon, depth)) {
        data.push_back(img->cx);
        data.push_back(img->cy);
        for (int y = 0; y < img->cy; y++)
            for (int x = 0; x < img->cx; x++)
                data.push_back(Argb(img, x, y));
    }
    if (data.empty())
        XDeleteProperty(dpy, xw->xid, atomNetIcon);
    else
        XChangeProperty(dpy, xw->xid, atomNetIcon, XA_CARDINAL, 32, PropModeReplace,
                        (unsigned char *)data.data(), (int)data.size());
}

/* A frame that has no sizing border keeps the size the program gave it. */
void X11Backend::SetSizeHints(PmWindow *w)
{
    X11Win *xw = XOf(w);
    XSizeHints *sh = XAllocSizeHints();
    if (!sh)
        return;
    XRectangle r = RectOf(w);
    sh->flags = PPosition | USPosition | PSize;
    sh->x = r.x;
    sh->y = r.y;
    sh->width = r.width;
    sh->height = r.height;
    if (!(w->flFrame & FCF_SIZEBORDER)) {
        sh->flags |= PMinSize | PMaxSize;
        sh->min_width = sh->max_width = r.width;
        sh->min_height = sh->max_height = r.height;
    }
    XSetWMNormalHints(dpy, xw->xid, sh);
    XFree(sh);
}

/* SetTopLevelHints - what a window manager needs to draw the frame's
 * controls: title bar, system menu, minimise and maximise buttons and
 * border as the frame flags ask, Close through WM_DELETE_WINDOW, a task
 * list entry (a normal window), the class and the process. */
void X11Backend::SetTopLevelHints(PmWindow *w)
{
    X11Win *xw = XOf(w);
    Atom protocols[2] = {atomDeleteWindow, atomPing};
    XSetWMProtocols(dpy, xw->xid, protocols, 2);

    XClassHint *ch = XAllocClassHint();
    if (ch) {
        ch->res_name = program_invocation_short_name;
        ch->res_class = const_cast<char *>("OS2PM");
        XSetClassHint(dpy, xw->xid, ch);
        XFree(ch);
    }
    XWMHints *wh = XAllocWMHints();
    if (wh) {
        wh->flags = InputHint | StateHint;
        wh->input = True;
        wh->initial_state = NormalState;
        XSetWMHints(dpy, xw->xid, wh);
        XFree(wh);
    }
    long pid = (long)getpid();
    XChangeProperty(dpy, xw->xid, atomNetPid, XA_CARDINAL, 32, PropModeReplace,
                    (unsigned char *)&pid, 1);
    XChangeProperty(dpy, xw->xid, atomWindowType, XA_ATOM, 32, PropModeReplace,
                    (unsigned char *)&atomWindowTypeNormal, 1);

    ULONG fl = w->flFrame;
    MotifHints mh{};
    mh.flags = MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS;
    mh.functions = MWM_FUNC_MOVE | MWM_FUNC_CLOSE;
    if (fl & FCF_TITLEBAR)
        mh.decorations |= MWM_DECOR_TITLE;
    if (fl & FCF_SYSMENU)
        mh.decorations |= MWM_DECOR_MENU;
    if (fl & FCF_MINBUTTON) {
        mh.decorations |= MWM_DECOR_MINIMIZE;
        mh.functions |= MWM_FUNC_MINIMIZE;
    }
    if (fl & FCF_MAXBUTTON) {
        mh.decorations |= MWM_DECOR_MAXIMIZE;
        mh.functions |= MWM_FUNC_MAXIMIZE;
    }
    if (fl & (FCF_BORDER | FCF_DLGBORDER | FCF_SIZEBORDER))
        mh.decorations |= MWM_DECOR_BORDER;
    if (fl & FCF_SIZEBORDER) {
        mh.decorations |= MWM_DECOR_RESIZEH;
        mh.functions |= MWM_FUNC_RESIZE;
    }
    XChangeProperty(dpy, xw->xid, atomMotifHints, atomMotifHints, 32, PropModeReplace,
                    (unsigned char *)&mh, 5);
    SetSizeHints(w);
}

/* Activate - the keyboard goes to the frame; a window the server has not
 * mapped yet takes it when its MapNotify arrives (x11_events.cpp). */
void X11Backend::Activate(PmWindow *w)
{
    X11Win *xw = XOf(w);
    if (!xw || !xw->xid)
        return;
    xw->fWantFocus = true;
    if (xw->fMapNotified) {
        XRaiseWindow(dpy, xw->xid);
        XSetInputFocus(dpy, xw->xid, RevertToParent, CurrentTime);
    }
}

void X11Backend::Restack(PmWindow *w)
{
    if (!w->parent)
        return;
    std::vector<Window> order;
    for (PmWindow *s : w->parent->children)
        if (X11Win *xs = XOf(s); xs && xs->xid)
            order.push_back(xs->xid);
    if (!order.empty())
        XRestackWindows(dpy, order.data(), (int)order.size());
}

/*
 * UpdateShape - a transparent window (a dialog inside a client) takes on X
 * only the area of its visible children, so the parent's drawing shows
 * everywhere else and input there reaches the parent.  The children keep
 * their own places; the dialog's PM size is untouched.  Without the SHAPE
 * extension the window stays rectangular.
 */
void X11Backend::UpdateShape(PmWindow *w)
{
    X11Win *xw = XOf(w);
    if (!xw || !xw->xid || !fShape)
        return;
    std::vector<XRectangle> rects;
    for (PmWindow *c : w->children)
        if (c->fVisible && c->cx > 0 && c->cy > 0)
            rects.push_back(RectOf(c));
    XShapeCombineRectangles(dpy, xw->xid, ShapeBounding, 0, 0, rects.data(), (int)rects.size(),
                            ShapeSet, Unsorted);
}

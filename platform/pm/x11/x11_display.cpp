/*
 * x11_display.cpp - the connection to the X display: opening and closing it
 * (a half-finished open is undone by Close, in one place), the atoms, the
 * error handler, and the system values.
 */
#include "x11_backend.h"

#include <X11/extensions/shape.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "x11_post.h"

namespace {

unsigned long g_cErrors = 0;

/* Xlib's own handler prints and ends the program.  Here an X error is only
 * a failed call: a pixel read beyond the screen's edge (BadMatch), focus
 * for a window being unmapped, a request for a window another client has
 * destroyed.  The caller sees the call fail; the program goes on. */
int OnXError(Display *, XErrorEvent *)
{
    g_cErrors++;
    return 0;
}

}  // namespace

unsigned long X11ErrorCount()
{
    return g_cErrors;
}

PmBackend *PmCreateX11Backend()
{
    return new X11Backend();
}

/*
 * Open - connects to DISPLAY.  Without one it writes why to standard error
 * (once, naming the program) and fails, so that the program can end with a
 * status of its own rather than vanish.
 */
bool X11Backend::Open()
{
    if (dpy)
        return true;
    const char *pszDisplay = getenv("DISPLAY");
    if (!pszDisplay || !*pszDisplay) {
        fprintf(stderr, "%s: no display: DISPLAY is not set; Presentation Manager needs an "
                        "X display\n", program_invocation_short_name);
        return false;
    }
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "%s: no display: cannot open the X display \"%s\"\n",
                program_invocation_short_name, pszDisplay);
        return false;
    }
    XSetErrorHandler(OnXError);
    scr = DefaultScreen(dpy);
    root = RootWindow(dpy, scr);
    visual = DefaultVisual(dpy, scr);
    cmap = DefaultColormap(dpy, scr);
    depth = DefaultDepth(dpy, scr);
    cxScreen = DisplayWidth(dpy, scr);
    cyScreen = DisplayHeight(dpy, scr);
    gc = XCreateGC(dpy, root, 0, nullptr);
    int evBase, errBase;
    fShape = XShapeQueryExtension(dpy, &evBase, &errBase);

    struct {
        Atom *p;
        const char *name;
    } atoms[] = {
        {&atomProtocols, "WM_PROTOCOLS"},       {&atomDeleteWindow, "WM_DELETE_WINDOW"},
        {&atomPing, "_NET_WM_PING"},            {&atomNetName, "_NET_WM_NAME"},
        {&atomNetIconName, "_NET_WM_ICON_NAME"}, {&atomUtf8, "UTF8_STRING"},
        {&atomNetIcon, "_NET_WM_ICON"},         {&atomNetPid, "_NET_WM_PID"},
        {&atomMotifHints, "_MOTIF_WM_HINTS"},   {&atomWindowType, "_NET_WM_WINDOW_TYPE"},
        {&atomWindowTypeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
        {&atomPost, PMX11_POST_ATOM},           {&atomWindowId, PMX11_WINDOW_ID_ATOM},
    };
    for (auto &a : atoms)
        *a.p = XInternAtom(dpy, a.name, False);

    if (pipe2(afdWake, O_NONBLOCK | O_CLOEXEC) != 0) {
        fprintf(stderr, "%s: cannot set up the message queue: %s\n",
                program_invocation_short_name, strerror(errno));
        Close();
        return false;
    }
    return true;
}

void X11Backend::Close()
{
    if (dpy) {
        FreeFonts();
        for (auto &kv : byXid)
            if (X11Win *xw = XOf(kv.second); xw && xw->draw)
                XftDrawDestroy(xw->draw);
        byXid.clear();
        colourCache.clear();
        if (gc)
            XFreeGC(dpy, gc);
        XCloseDisplay(dpy);
        /* Xft leaves some of fontconfig's data behind when its display
         * closes; nothing else here uses fontconfig, and it starts afresh
         * should the program initialise again. */
        FcFini();
    }
    dpy = nullptr;
    gc = nullptr;
    for (int &fd : afdWake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

/*
 * SysValue - the frame's own decorations are nil: the frame's X window is
 * the frame, and whatever title bar and border it shows belong to the
 * window manager and lie outside that window (on Xvfb there is none).  So
 * border and title bar metrics are 0, and a frame sized from them has
 * exactly the client size the program computed, with or without a window
 * manager.  The screen's size needs the display.
 */
LONG X11Backend::SysValue(LONG iSysValue)
{
    switch (iSysValue) {
    case SV_CXSCREEN:
        return dpy ? cxScreen : 0;
    case SV_CYSCREEN:
        return dpy ? cyScreen : 0;
    case SV_CXICON:
    case SV_CYICON:
        return 32;
    case SV_CXBORDER:
    case SV_CYBORDER:
    case SV_CXDLGFRAME:
    case SV_CYDLGFRAME:
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
    case SV_CYTITLEBAR:
    case SV_CYMENU:
    default:
        return 0;
    }
}

PmWindow *X11Backend::PmOf(Window xid) const
{
    auto it = byXid.find(xid);
    return it == byXid.end() ? nullptr : it->second;
}

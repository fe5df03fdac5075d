/*
 * x11_events.cpp - X events as PM input: exposures, the pointer, keys,
 * Close from the window manager, posted messages from other programs,
 * mapping and moves of top-level frames; and the wait for them, which
 * also wakes when another thread posts a message.
 */
#include "x11_backend.h"

#include <X11/keysym.h>

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "x11_post.h"

namespace {

USHORT KcState(unsigned int state)
{
    return (USHORT)(((state & ShiftMask) ? KC_SHIFT : 0) | ((state & ControlMask) ? KC_CTRL : 0) |
                    ((state & Mod1Mask) ? KC_ALT : 0));
}

/* PM's virtual key for an X key symbol; 0 for a key that has none. */
USHORT VirtualKeyOf(KeySym ks)
{
    if (ks >= XK_F1 && ks <= XK_F12)
        return (USHORT)(VK_F1 + (ks - XK_F1));
    switch (ks) {
    case XK_BackSpace:   return VK_BACKSPACE;
    case XK_Tab:         return VK_TAB;
    case XK_ISO_Left_Tab: return VK_BACKTAB;
    case XK_Return:      return VK_NEWLINE;
    case XK_KP_Enter:    return VK_ENTER;
    case XK_Shift_L:
    case XK_Shift_R:     return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R:   return VK_CTRL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:      return VK_ALT;
    case XK_ISO_Level3_Shift: return VK_ALTGRAF;
    case XK_Pause:       return VK_PAUSE;
    case XK_Caps_Lock:   return VK_CAPSLOCK;
    case XK_Escape:      return VK_ESC;
    case XK_space:       return VK_SPACE;
    case XK_Prior:       return VK_PAGEUP;
    case XK_Next:        return VK_PAGEDOWN;
    case XK_End:         return VK_END;
    case XK_Home:        return VK_HOME;
    case XK_Left:        return VK_LEFT;
    case XK_Up:          return VK_UP;
    case XK_Right:       return VK_RIGHT;
    case XK_Down:        return VK_DOWN;
    case XK_Print:       return VK_PRINTSCRN;
    case XK_Insert:      return VK_INSERT;
    case XK_Delete:      return VK_DELETE;
    case XK_Scroll_Lock: return VK_SCRLLOCK;
    case XK_Num_Lock:    return VK_NUMLOCK;
    case XK_Sys_Req:     return VK_SYSRQ;
    case XK_Break:       return VK_BREAK;
    default:             return 0;
    }
}

/* The character a virtual key also types. */
USHORT CharOfVirtualKey(USHORT vk)
{
    switch (vk) {
    case VK_ESC:       return 0x1B;
    case VK_NEWLINE:
    case VK_ENTER:     return 0x0D;
    case VK_TAB:       return 0x09;
    case VK_BACKSPACE: return 0x08;
    case VK_SPACE:     return ' ';
    default:           return 0;
    }
}

}  // namespace

/*
 * PumpEvents - handles every event already there; with fBlock and nothing
 * there, waits on the connection and the wake pipe first.
 */
bool X11Backend::PumpEvents(bool fBlock)
{
    if (!dpy)
        return false;
    for (;;) {
        bool fAny = false;
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            Handle(ev);
            fAny = true;
        }
        if (fAny || !fBlock)
            return true;
        /* A flush that finds the connection full waits for room and reads
         * what the server sent meanwhile into the event queue: events that
         * the poll below would never hear of again, so that a click made
         * while a long paint went out sat there until the next event. */
        XFlush(dpy);
        if (XEventsQueued(dpy, QueuedAlready) != 0)
            continue;
        struct pollfd pfd[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {afdWake[0], POLLIN, 0}};
        if (poll(pfd, 2, -1) < 0 && errno != EINTR)
            return true;
        if (pfd[1].revents & POLLIN) {
            char buf[64];
            while (read(afdWake[0], buf, sizeof buf) > 0) {
            }
            return true;
        }
    }
}

/* Wake - from any thread: one byte down the pipe ends the wait. */
void X11Backend::Wake()
{
    if (afdWake[1] >= 0) {
        char c = 'w';
        ssize_t n = write(afdWake[1], &c, 1);
        (void)n;    /* a full pipe is already a wake-up */
    }
}

void X11Backend::Handle(XEvent &ev)
{
    PmWindow *w = PmOf(ev.xany.window);
    if (!w)
        return;
    X11Win *xw = XOf(w);
    switch (ev.type) {
    case Expose: {
        const XExposeEvent &e = ev.xexpose;
        RECTL r{e.x, w->cy - (e.y + e.height), e.x + e.width, w->cy - e.y};
        PmInputExpose(w, r);
        break;
    }
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent &b = ev.xbutton;
        bool fDown = ev.type == ButtonPress;
        ULONG msg;
        if (b.button == Button1)
            msg = fDown ? WM_BUTTON1DOWN : WM_BUTTON1UP;
        else if (b.button == Button3)
            msg = fDown ? WM_BUTTON2DOWN : WM_BUTTON2UP;
        else if (b.button == Button2)
            msg = fDown ? WM_BUTTON3DOWN : WM_BUTTON3UP;
        else
            break;
        PmInputMouse(w, msg, b.x, w->cy - 1 - b.y, KcState(b.state));
        break;
    }
    case MotionNotify: {
        /* Only where the pointer is now matters. */
        while (XCheckTypedWindowEvent(dpy, ev.xany.window, MotionNotify, &ev)) {
        }
        const XMotionEvent &m = ev.xmotion;
        PmInputMouse(w, WM_MOUSEMOVE, m.x, w->cy - 1 - m.y, KcState(m.state));
        break;
    }
    case KeyPress:
    case KeyRelease:
        HandleKey(ev.xkey);
        break;
    case ClientMessage:
        HandleClientMessage(w, ev.xclient);
        break;
    case MapNotify:
        if (ev.xmap.window == xw->xid) {
            xw->fMapNotified = true;
            if (xw->fWantFocus)
                XSetInputFocus(dpy, xw->xid, RevertToParent, CurrentTime);
        }
        break;
    case UnmapNotify:
        if (ev.xunmap.window == xw->xid)
            xw->fMapNotified = false;
        break;
    case ConfigureNotify:
        if (ev.xconfigure.window == xw->xid)
            HandleConfigure(w, ev.xconfigure);
        break;
    case DestroyNotify:
        /* Destroyed by someone else (the layer forgets its own windows
         * before destroying them): the frame can no longer be seen, so it
         * is closed as if the user had asked. */
        if (ev.xdestroywindow.window == xw->xid) {
            byXid.erase(xw->xid);
            xw->xid = 0;
            PmInputClose(PmTopLevelOf(w));
        }
        break;
    default:
        break;
    }
}

/*
 * HandleKey - a key as WM_CHAR: Latin-1 key symbols give their character
 * (also with Ctrl held, so that Ctrl+a is 'a' with KC_CTRL as the
 * accelerator tables expect), the special keys their virtual key.
 */
void X11Backend::HandleKey(XKeyEvent &ev)
{
    char buf[16];
    KeySym ks = NoSymbol;
    XLookupString(&ev, buf, sizeof buf, &ks, nullptr);
    USHORT fs = KcState(ev.state);
    USHORT vk = VirtualKeyOf(ks);
    USHORT ch = 0;
    if (ks >= 0x20 && ks <= 0xFF)
        ch = (USHORT)ks;
    else
        ch = CharOfVirtualKey(vk);
    if (ch)
        fs |= KC_CHAR;
    if (vk)
        fs |= KC_VIRTUALKEY;
    if (!ch && !vk)
        return;
    if (ev.type == KeyRelease)
        fs |= KC_KEYUP;
    PmInputKey(fs, (UCHAR)(ev.keycode > 8 ? ev.keycode - 8 : 0), ch, vk);
}

void X11Backend::HandleClientMessage(PmWindow *w, XClientMessageEvent &ev)
{
    if (ev.message_type == atomProtocols && ev.format == 32) {
        Atom what = (Atom)ev.data.l[0];
        if (what == atomDeleteWindow) {
            PmInputClose(PmTopLevelOf(w));
        } else if (what == atomPing) {
            XEvent reply;
            reply.xclient = ev;
            reply.xclient.window = root;
            XSendEvent(dpy, root, False, SubstructureNotifyMask | SubstructureRedirectMask,
                       &reply);
        }
        return;
    }
    XEvent any;
    any.xclient = ev;
    PmX11Post post;
    if (PmX11DecodePost(any, atomPost, &post))
        PmInputPost(w, post.msg, post.mp1, post.mp2);
}

/*
 * HandleConfigure - a window manager's move or resize of a frame reaches
 * PM's geometry.  The server's answers to the layer's own requests carry
 * the size last asked and are passed over; positions are taken from the
 * window manager's synthetic notices, which are in root coordinates.
 */
void X11Backend::HandleConfigure(PmWindow *w, XConfigureEvent &ev)
{
    X11Win *xw = XOf(w);
    if (!PmIsTopLevel(w))
        return;
    LONG x = w->x, y = w->y, cx = w->cx, cy = w->cy;
    if (ev.width != xw->cxAsked || ev.height != xw->cyAsked) {
        cx = ev.width;
        cy = ev.height;
        xw->cxAsked = ev.width;
        xw->cyAsked = ev.height;
    }
    if (ev.send_event) {
        x = ev.x;
        y = cyScreen - (ev.y + cy);
    }
    if (x != w->x || y != w->y || cx != w->cx || cy != w->cy)
        PmInputGeometry(w, x, y, cx, cy);
}

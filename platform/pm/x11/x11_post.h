/*
 * x11_post.h - a message posted to a PM window from another program: an X
 * ClientMessage of the layer's own atom, format 32, sent to the window's X
 * window, carrying the message number and its two parameters in the first
 * three longs.  Shared by the layer (which receives) and pmpost (which sends).
 *
 * Every PM window's X window also carries its PM window id in the property
 * _OS2PM_WINDOW_ID (CARDINAL), so that a sender can find a frame's client
 * (FID_CLIENT) by id.
 */
#ifndef KARVEX_X11_POST_H
#define KARVEX_X11_POST_H

#include <X11/Xlib.h>

#include <stdint.h>

#define PMX11_POST_ATOM      "_OS2PM_POSTMSG"
#define PMX11_WINDOW_ID_ATOM "_OS2PM_WINDOW_ID"

struct PmX11Post {
    uint32_t msg;
    uint32_t mp1;
    uint32_t mp2;
};

/* Fills a ClientMessage for the window. */
void PmX11EncodePost(Display *dpy, Window target, const PmX11Post &post, XEvent *pev);
/* True when the event is such a message (of atomPost); fills *ppost. */
bool PmX11DecodePost(const XEvent &ev, Atom atomPost, PmX11Post *ppost);

#endif /* KARVEX_X11_POST_H */

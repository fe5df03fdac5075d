/*
 * x11_post.cpp - encoding and decoding of posted messages (see x11_post.h).
 */
#include "x11_post.h"

#include <string.h>

void PmX11EncodePost(Display *dpy, Window target, const PmX11Post &post, XEvent *pev)
{
    memset(pev, 0, sizeof *pev);
    XClientMessageEvent &cm = pev->xclient;
    cm.type = ClientMessage;
    cm.display = dpy;
    cm.window = target;
    cm.message_type = XInternAtom(dpy, PMX11_POST_ATOM, False);
    cm.format = 32;
    cm.data.l[0] = (long)post.msg;
    cm.data.l[1] = (long)post.mp1;
    cm.data.l[2] = (long)post.mp2;
}

/* Longs of format 32 arrive sign-extended on 64-bit hosts: only their low
 * 32 bits are the values sent. */
bool PmX11DecodePost(const XEvent &ev, Atom atomPost, PmX11Post *ppost)
{
    if (ev.type != ClientMessage || ev.xclient.message_type != atomPost ||
        ev.xclient.format != 32)
        return false;
    ppost->msg = (uint32_t)ev.xclient.data.l[0];
    ppost->mp1 = (uint32_t)ev.xclient.data.l[1];
    ppost->mp2 = (uint32_t)ev.xclient.data.l[2];
    return true;
}

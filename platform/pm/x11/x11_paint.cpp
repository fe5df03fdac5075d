/*
 * x11_paint.cpp - fills and lines in a window, clipped to a paint's update
 * rectangle, and the conversion between RGB values and the screen's pixels.
 *
 * PM rectangles include their left and bottom edges and exclude the right
 * and top ones; PM row y is X row (height - 1 - y).  XFillRectangle covers
 * exactly width by height pixels from its origin and XDrawLine draws both
 * end points, which is what PM's WinFillRect and GpiLine do.
 */
#include "x11_backend.h"

#include <algorithm>

namespace {

int ShiftOf(unsigned long mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        s++;
    }
    return s;
}

int BitsOf(unsigned long mask)
{
    int n = 0;
    for (mask >>= ShiftOf(mask); mask & 1; mask >>= 1)
        n++;
    return n;
}

/* Scales an 8-bit channel into a mask of any width, and back. */
unsigned long Put(unsigned v8, unsigned long mask)
{
    int bits = BitsOf(mask);
    unsigned long v = bits >= 8 ? (unsigned long)v8 << (bits - 8) : (unsigned long)v8 >> (8 - bits);
    return (v << ShiftOf(mask)) & mask;
}

unsigned Get(unsigned long pixel, unsigned long mask)
{
    int bits = BitsOf(mask);
    unsigned long v = (pixel & mask) >> ShiftOf(mask);
    if (bits >= 8)
        return (unsigned)(v >> (bits - 8));
    return bits ? (unsigned)(v * 255 / ((1UL << bits) - 1)) : 0;
}

bool IsTrueColour(const Visual *v)
{
    return v->c_class == TrueColor || v->c_class == DirectColor;
}

}  // namespace

unsigned long X11Backend::PixelOf(ULONG rgb)
{
    unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (IsTrueColour(visual))
        return Put(r, visual->red_mask) | Put(g, visual->green_mask) | Put(b, visual->blue_mask);
    auto it = colourCache.find(rgb);
    if (it != colourCache.end())
        return it->second;
    XColor c{};
    c.red = (unsigned short)(r * 257);
    c.green = (unsigned short)(g * 257);
    c.blue = (unsigned short)(b * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    unsigned long pixel = XAllocColor(dpy, cmap, &c) ? c.pixel : BlackPixel(dpy, scr);
    colourCache[rgb] = pixel;
    return pixel;
}

ULONG X11Backend::RgbOf(unsigned long pixel)
{
    if (IsTrueColour(visual))
        return (Get(pixel, visual->red_mask) << 16) | (Get(pixel, visual->green_mask) << 8) |
               Get(pixel, visual->blue_mask);
    XColor c{};
    c.pixel = pixel;
    XQueryColor(dpy, cmap, &c);
    return ((ULONG)(c.red >> 8) << 16) | ((ULONG)(c.green >> 8) << 8) | (ULONG)(c.blue >> 8);
}

/* The clip rectangle in X coordinates; false when nothing is left of it. */
bool X11Backend::ClipRect(const PmWindow *w, const RECTL *prclClip, XRectangle *pxr) const
{
    LONG l = std::max<LONG>(prclClip->xLeft, 0), b = std::max<LONG>(prclClip->yBottom, 0);
    LONG r = std::min<LONG>(prclClip->xRight, w->cx), t = std::min<LONG>(prclClip->yTop, w->cy);
    if (r <= l || t <= b)
        return false;
    pxr->x = (short)l;
    pxr->y = (short)(w->cy - t);
    pxr->width = (unsigned short)(r - l);
    pxr->height = (unsigned short)(t - b);
    return true;
}

void X11Backend::ClipGC(const PmWindow *w, const RECTL *prclClip)
{
    if (!prclClip) {
        XSetClipMask(dpy, gc, None);
        return;
    }
    XRectangle xr;
    if (ClipRect(w, prclClip, &xr))
        XSetClipRectangles(dpy, gc, 0, 0, &xr, 1, Unsorted);
    else
        XSetClipRectangles(dpy, gc, 0, 0, nullptr, 0, Unsorted);
}

void X11Backend::FillRect(PmWindow *w, const RECTL *prclClip, const RECTL &rcl, ULONG rgb)
{
    X11Win *xw = XOf(w);
    if (!xw || !xw->xid || rcl.xRight <= rcl.xLeft || rcl.yTop <= rcl.yBottom)
        return;
    ClipGC(w, prclClip);
    XSetForeground(dpy, gc, PixelOf(rgb));
    XFillRectangle(dpy, xw->xid, gc, (int)rcl.xLeft, (int)(w->cy - rcl.yTop),
                   (unsigned)(rcl.xRight - rcl.xLeft), (unsigned)(rcl.yTop - rcl.yBottom));
}

void X11Backend::Line(PmWindow *w, const RECTL *prclClip, POINTL a, POINTL b, ULONG rgb)
{
    X11Win *xw = XOf(w);
    if (!xw || !xw->xid)
        return;
    ClipGC(w, prclClip);
    XSetForeground(dpy, gc, PixelOf(rgb));
    int x1 = (int)a.x, y1 = (int)(w->cy - 1 - a.y), x2 = (int)b.x, y2 = (int)(w->cy - 1 - b.y);
    if (x1 == x2 && y1 == y2)
        XDrawPoint(dpy, xw->xid, gc, x1, y1);
    else
        XDrawLine(dpy, xw->xid, gc, x1, y1, x2, y2);
}

void X11Backend::Flush()
{
    if (dpy)
        XFlush(dpy);
}

/*
 * x11_screen.cpp - reading the screen: a pixel of the root window, and the
 * pointer's position.
 */
#include "x11_backend.h"

/*
 * ScreenPel - the pixel at a PM screen point as 0xRRGGBB, -1 when it cannot
 * be read.  The server answers a read beyond the screen's edges with
 * BadMatch: the error handler (x11_display.cpp) takes it and XGetImage
 * returns NULL, so such a read is just a failed one.  Points that do not
 * fit X's 16-bit coordinates are refused before asking, as they would wrap
 * round onto the screen.
 */
LONG X11Backend::ScreenPel(LONG x, LONG y)
{
    if (!dpy)
        return -1;
    long xx = x, yy = (long)cyScreen - 1 - (long)y;
    if (xx < -32768 || xx > 32767 || yy < -32768 || yy > 32767)
        return -1;
    XImage *img = XGetImage(dpy, root, (int)xx, (int)yy, 1, 1, AllPlanes, ZPixmap);
    if (!img)
        return -1;
    unsigned long pixel = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return (LONG)RgbOf(pixel);
}

void X11Backend::PointerPos(POINTL *pptl)
{
    Window wRoot, wChild;
    int rx = 0, ry = 0, wx, wy;
    unsigned int mask;
    if (dpy)
        XQueryPointer(dpy, root, &wRoot, &wChild, &rx, &ry, &wx, &wy, &mask);
    pptl->x = rx;
    pptl->y = cyScreen - 1 - ry;
}

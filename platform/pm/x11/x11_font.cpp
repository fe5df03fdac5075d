/*
 * x11_font.cpp - fonts through fontconfig and Xft, and text.
 *
 * A PM face is matched by its family name and a pixel size.  Faces this
 * host may lack fall back by fontconfig's rules, with a generic family
 * added after the face so that the kind of face survives:
 *   - "Courier" and other fixed-pitch faces: a Courier clone where one is
 *     installed (Nimbus Mono PS from the URW fonts), else "monospace"
 *     (DejaVu Sans Mono on a bare system);
 *   - "WarpSans", OS/2's system face, and every other face: "sans-serif"
 *     (DejaVu Sans here);
 *   - "Times New Roman", "Tms Rmn" and other serif faces: "serif".
 * Should even that fail, the host's default sans-serif face is taken.
 */
#include "x11_backend.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

namespace {

const char *GenericFamilyOf(const std::string &face)
{
    static const char *const mono[] = {"courier", "mono", "system monospaced", "fixed"};
    static const char *const serif[] = {"times", "tms rmn", "roman", "serif"};
    for (const char *m : mono)
        if (strcasestr(face.c_str(), m))
            return "monospace";
    for (const char *s : serif)
        if (strcasestr(face.c_str(), s) && !strcasestr(face.c_str(), "sans"))
            return "serif";
    return "sans-serif";
}

/* Text is UTF-8 (the host's code page) when it is valid UTF-8; other bytes
 * are taken as Latin-1 rather than dropped. */
bool IsUtf8(PCSZ pch, LONG cb)
{
    int nChars = 0, width = 0;
    return cb == 0 || FcUtf8Len((const FcChar8 *)pch, (int)cb, &nChars, &width);
}

}  // namespace

void X11Backend::FreeFonts()
{
    for (auto &kv : fonts)
        if (kv.second->xft)
            XftFontClose(dpy, kv.second->xft);
    fonts.clear();
}

PmFont *X11Backend::OpenFont(const PmFontRequest &want)
{
    std::string key = want.face + "/" + std::to_string(want.lPixelSize) +
                      (want.fAntialias ? "/aa" : "/mono") + (want.fBold ? "/b" : "") +
                      (want.fItalic ? "/i" : "");
    auto &slot = fonts[key];
    if (slot)
        return slot.get();
    slot = std::make_unique<X11Font>();
    X11Font *f = slot.get();
    f->asked = want;
    LONG px = std::max<LONG>(want.lPixelSize, 1);
    if (dpy) {
        FcPattern *pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)want.face.c_str());
        FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)GenericFamilyOf(want.face));
        FcPatternAddDouble(pat, FC_PIXEL_SIZE, (double)px);
        FcPatternAddBool(pat, FC_ANTIALIAS, want.fAntialias ? FcTrue : FcFalse);
        if (want.fBold)
            FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_BOLD);
        if (want.fItalic)
            FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ITALIC);
        FcResult res;
        FcPattern *match = XftFontMatch(dpy, scr, pat, &res);
        FcPatternDestroy(pat);
        if (match && !(f->xft = XftFontOpenPattern(dpy, match)))
            FcPatternDestroy(match);
        if (!f->xft)
            f->xft = XftFontOpenName(dpy, scr, "sans-serif-9");
    }
    if (f->xft) {
        FcChar8 *family = nullptr;
        if (FcPatternGetString(f->xft->pattern, FC_FAMILY, 0, &family) == FcResultMatch)
            f->family = (const char *)family;
        f->lAscent = f->xft->ascent;
        f->lDescent = f->xft->descent;
        f->lMaxCharInc = f->xft->max_advance_width;
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        XGlyphInfo gi;
        XftTextExtents8(dpy, f->xft, (const FcChar8 *)letters, 52, &gi);
        f->lAveCharWidth = std::max<LONG>((gi.xOff + 26) / 52, 1);
    } else {
        /* No font at all: metrics of a plausible one, and no text drawn. */
        f->family = "";
        f->lDescent = px / 5;
        f->lAscent = px - f->lDescent;
        f->lAveCharWidth = f->lMaxCharInc = std::max<LONG>(px / 2, 1);
    }
    return f;
}

LONG X11Backend::TextWidth(PmFont *font, PCSZ pch, LONG cb)
{
    X11Font *f = static_cast<X11Font *>(font);
    if (cb <= 0)
        return 0;
    if (!f->xft || !dpy)
        return cb * f->lAveCharWidth;
    XGlyphInfo gi;
    if (IsUtf8(pch, cb))
        XftTextExtentsUtf8(dpy, f->xft, (const FcChar8 *)pch, (int)cb, &gi);
    else
        XftTextExtents8(dpy, f->xft, (const FcChar8 *)pch, (int)cb, &gi);
    return gi.xOff;
}

/*
 * Text - PM's base line point (x, y) is X's base line row height - y: the
 * ascent lies on PM rows y to y + ascent - 1, the descent on the rows below.
 */
void X11Backend::Text(PmWindow *w, const RECTL *prclClip, PmFont *font, POINTL pt, PCSZ pch,
                      LONG cb, ULONG rgbFore, const ULONG *pBackground)
{
    X11Win *xw = XOf(w);
    X11Font *f = static_cast<X11Font *>(font);
    if (!xw || !xw->xid || cb <= 0)
        return;
    int xBase = (int)pt.x, yBase = (int)(w->cy - pt.y);
    if (pBackground) {
        ClipGC(w, prclClip);
        XSetForeground(dpy, gc, PixelOf(*pBackground));
        XFillRectangle(dpy, xw->xid, gc, xBase, yBase - (int)f->lAscent,
                       (unsigned)std::max<LONG>(TextWidth(font, pch, cb), 0),
                       (unsigned)(f->lAscent + f->lDescent));
    }
    if (!f->xft)
        return;
    if (!xw->draw && !(xw->draw = XftDrawCreate(dpy, xw->xid, visual, cmap)))
        return;
    XRectangle xr;
    if (!prclClip)
        XftDrawSetClip(xw->draw, nullptr);
    else if (ClipRect(w, prclClip, &xr))
        XftDrawSetClipRectangles(xw->draw, 0, 0, &xr, 1);
    else
        return;
    XRenderColor rc;
    rc.red = (unsigned short)(((rgbFore >> 16) & 0xFF) * 257);
    rc.green = (unsigned short)(((rgbFore >> 8) & 0xFF) * 257);
    rc.blue = (unsigned short)((rgbFore & 0xFF) * 257);
    rc.alpha = 0xFFFF;
    XftColor colour;
    if (!XftColorAllocValue(dpy, visual, cmap, &rc, &colour))
        return;
    if (IsUtf8(pch, cb))
        XftDrawStringUtf8(xw->draw, &colour, f->xft, xBase, yBase, (const FcChar8 *)pch, (int)cb);
    else
        XftDrawString8(xw->draw, &colour, f->xft, xBase, yBase, (const FcChar8 *)pch, (int)cb);
    XftColorFree(dpy, visual, cmap, &colour);
}

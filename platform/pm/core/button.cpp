/*
 * button.cpp - the push button class: it draws itself raised, sunken while
 * it is pressed, and on release over it posts WM_COMMAND (its id, with
 * CMDSRC_PUSHBUTTON) to its owner.  The space bar presses it too.  Keys it
 * does not use go on to its owner, so that a dialog sees Escape and Tab.
 */
#include "pmcore.h"

namespace {

constexpr ULONG kRgbFace = 0xCCCCCC;
constexpr ULONG kRgbLight = 0xFFFFFF;
constexpr ULONG kRgbShadow = 0x808080;
constexpr ULONG kRgbEdge = 0x000000;

// The right and top bounds are excluded, so a strip from cy - e to cy covers exactly e rows and
// ends at the window's top edge.
void Strip(HPS hps, LONG l, LONG b, LONG r, LONG t, ULONG rgb)
{
    RECTL rc{l, b, r, t};
    WinFillRect(hps, &rc, (LONG)rgb);
}

void Paint(PmWindow *w)
{
    RECTL rcl;
    HPS hps = WinBeginPaint(w->hwnd, NULLHANDLE, &rcl);
    // The face and edge colours are 0xRRGGBB values, so the space must be in RGB mode before the
    // first strip is filled.
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    LONG cx = w->cx, cy = w->cy;
    bool fFocus = Pm().hwndFocus == w->hwnd;
    LONG e = fFocus ? 2 : 1;        /* the focus shows as a heavier edge */
    Strip(hps, 0, 0, cx, cy, kRgbFace);
    Strip(hps, 0, 0, cx, e, kRgbEdge);
    Strip(hps, 0, cy - e, cx, cy, kRgbEdge);
    Strip(hps, 0, 0, e, cy, kRgbEdge);
    Strip(hps, cx - e, 0, cx, cy, kRgbEdge);
    // The bevel is one pixel wide, just inside the edge. Pressed, only the top and left are drawn,
    // in shadow; raised, they are light and the shadow strips, filled last, take the corners they
    // share.
    if (w->fHilite) {
        Strip(hps, e, cy - e - 1, cx - e, cy - e, kRgbShadow);
        Strip(hps, e, e, e + 1, cy - e, kRgbShadow);
    } else {
        Strip(hps, e, cy - e - 1, cx - e, cy - e, kRgbLight);
        Strip(hps, e, e, e + 1, cy - e, kRgbLight);
        Strip(hps, e, e, cx - e, e + 1, kRgbShadow);
        Strip(hps, cx - e - 1, e, cx - e, cy - e, kRgbShadow);
    }
    PmFont *font = PmWindowFont(w);
    LONG cxText = PmBack()->TextWidth(font, w->text.c_str(), (LONG)w->text.size());
    LONG shift = w->fHilite ? 1 : 0;
    // The y value is the baseline: with cy 30, ascent 12 and descent 4 it is (30 - 16) / 2 + 4 =
    // 11. Pressed, the text moves one pixel right and one down, to 10.
    POINTL pt{(cx - cxText) / 2 + shift,
              (cy - (font->lAscent + font->lDescent)) / 2 + font->lDescent - shift};
    GpiSetColor(hps, CLR_BLACK);
    GpiSetBackMix(hps, BM_LEAVEALONE);
    GpiCharStringAt(hps, &pt, (LONG)w->text.size(), w->text.c_str());
    WinEndPaint(hps);
}

void SetHilite(PmWindow *w, bool f)
{
    // Mouse moves call this repeatedly while tracking; only a real change costs a repaint.
    if (w->fHilite == f)
        return;
    w->fHilite = f;
    PmInvalidate(w, nullptr, false);
}

bool Inside(const PmWindow *w, MPARAM mp)
{
    // The casts to SHORT restore the sign: a pointer one pixel left of the button arrives as
    // 0xFFFF and must read as -1, not 65535.
    LONG x = (SHORT)SHORT1FROMMP(mp), y = (SHORT)SHORT2FROMMP(mp);
    return x >= 0 && y >= 0 && x < w->cx && y < w->cy;
}

void Click(PmWindow *w, bool fPointer)
{
    // The command is posted, not sent, so the button finishes its own message before the owner
    // acts on it.
    WinPostMsg(w->hwndOwner, WM_COMMAND, MPFROMSHORT(w->id),
               MPFROM2SHORT(CMDSRC_PUSHBUTTON, fPointer ? TRUE : FALSE));
}

}  // namespace

MRESULT EXPENTRY PmButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PmWindow *w = PmWin(hwnd);
    if (!w)
        return 0;
    switch (msg) {
    case WM_BUTTON1DOWN:
        if (w->flStyle & WS_DISABLED)
            return MRFROMSHORT(TRUE);
        PmSetFocus(w);
        Pm().hwndCapture = hwnd;
        w->fTracking = true;
        SetHilite(w, true);
        return MRFROMSHORT(TRUE);
    case WM_MOUSEMOVE:
        if (w->fTracking)
            SetHilite(w, Inside(w, mp1));
        return MRFROMSHORT(TRUE);
    case WM_BUTTON1UP:
        if (w->fTracking) {
            // Tracking and capture end wherever the button is released; a release outside cancels
            // the click.
            w->fTracking = false;
            if (Pm().hwndCapture == hwnd)
                Pm().hwndCapture = NULLHANDLE;
            SetHilite(w, false);
            if (Inside(w, mp1))
                Click(w, true);
        }
        return MRFROMSHORT(TRUE);
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        // Shift is allowed with the space bar; with Ctrl or Alt the key goes to the default
        // procedure.
        bool fSpace = (fs & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_SPACE &&
                      !(fs & (KC_CTRL | KC_ALT));
        if (!fSpace)
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        if (!(fs & KC_KEYUP)) {
            w->fSpaceDown = true;
            SetHilite(w, true);
        } else if (w->fSpaceDown) {
            // A release counts only if this button also saw the press.
            w->fSpaceDown = false;
            SetHilite(w, false);
            Click(w, false);
        }
        return MRFROMSHORT(TRUE);
    }
    case BM_CLICK:
        Click(w, false);
        return 0;
    case BM_QUERYHILITE:
        return MRFROMSHORT(w->fHilite ? TRUE : FALSE);
    case BM_SETHILITE: {
        bool fOld = w->fHilite;
        SetHilite(w, SHORT1FROMMP(mp1) != 0);
        return MRFROMSHORT(fOld ? TRUE : FALSE);
    }
    // Gaining and losing the focus both change the edge width, so either needs a repaint.
    case WM_SETFOCUS:
        PmInvalidate(w, nullptr, false);
        return 0;
    case WM_PAINT:
        Paint(w);
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

/*
 * null_backend.cpp - a backend without a window system: pictures in memory,
 * a recorded list of drawing calls, a screen given by the test and input
 * from a script.  See pmnull.h.
 */
#include "pmnull.h"

#include <stdlib.h>

#include <algorithm>
#include <deque>
#include <map>

#include "pmcore.h"

namespace {

// Fills new surfaces, and is also PmNullPixel's answer for an unknown window or a point outside
// one.
constexpr ULONG kUndrawn = 0xFF000000UL;

// Pixels are stored row by row from the bottom, at y * cx + x: in a surface 4 wide, point (1, 2)
// is px[9].
struct Surface {
    LONG cx = 0, cy = 0;
    std::vector<ULONG> px;
    // Discards the old picture, even where old and new sizes overlap. Negative sizes become 0,
    // giving an empty surface.
    void Resize(LONG ncx, LONG ncy)
    {
        cx = std::max<LONG>(ncx, 0);
        cy = std::max<LONG>(ncy, 0);
        px.assign((size_t)cx * (size_t)cy, kUndrawn);
    }
};

// Everything the backend remembers is held here, so that PmNullInstall can reset it all with one
// assignment.
struct NullState {
    std::map<LONG, LONG> sysValues;
    LONG cxScreen = 1024, cyScreen = 768;
    std::function<LONG(LONG, LONG)> pel;
    POINTL pointer{0, 0};
    std::deque<std::function<void()>> script;
    std::vector<PMNULLOP> ops;
    std::map<HWND, Surface> surfaces;
    // Fonts are held by pointer, so those handed out by OpenFont stay valid as the map grows,
    // until the state is reset.
    std::map<std::string, std::unique_ptr<PmFont>> fonts;
    HWND hwndActivated = NULLHANDLE;
};

NullState &S()
{
    static NullState s;
    return s;
}

// Intersects the window with the caller's clip: a 100 by 50 window and a clip of {10, 10, 200, 40}
// give {10, 10, 100, 40}. If they do not meet, the result is empty or inverted and Plot rejects
// every point.
RECTL Clip(const PmWindow *w, const RECTL *prclClip)
{
    RECTL r{0, 0, w->cx, w->cy};
    if (prclClip) {
        r.xLeft = std::max(r.xLeft, prclClip->xLeft);
        r.yBottom = std::max(r.yBottom, prclClip->yBottom);
        r.xRight = std::min(r.xRight, prclClip->xRight);
        r.yTop = std::min(r.yTop, prclClip->yTop);
    }
    return r;
}

void Plot(Surface &s, const RECTL &clip, LONG x, LONG y, ULONG rgb)
{
    if (x < clip.xLeft || x >= clip.xRight || y < clip.yBottom || y >= clip.yTop)
        return;
    // The clip comes from the window's size, the array from the surface's. This second test keeps
    // the index inside the array should the two differ.
    if (x < 0 || y < 0 || x >= s.cx || y >= s.cy)
        return;
    s.px[(size_t)y * (size_t)s.cx + (size_t)x] = rgb;
}

// The right and top edges are left out, so {0, 0, 2, 3} covers 2 * 3 = 6 pixels. An inverted
// rectangle paints nothing.
void FillSurface(Surface &s, const RECTL &clip, const RECTL &r, ULONG rgb)
{
    for (LONG y = r.yBottom; y < r.yTop; y++)
        for (LONG x = r.xLeft; x < r.xRight; x++)
            Plot(s, clip, x, y, rgb);
}

PMNULLOP NewOp(PMNULLOP::Kind kind, const PmWindow *w, const RECTL *prclClip)
{
    // Starts with every field zero, so those that do not apply to this kind of call have a fixed
    // value.
    PMNULLOP op{};
    op.kind = kind;
    op.hwnd = w->hwnd;
    op.fClip = prclClip != nullptr;
    if (prclClip)
        op.rclClip = *prclClip;
    return op;
}

class NullBackend final : public PmBackend {
public:
    const char *Name() const override { return "null"; }
    bool Open() override { return true; }
    // Drops the pictures but keeps the recorded calls, which a test can still read after the
    // session has ended.
    void Close() override { S().surfaces.clear(); }

    LONG SysValue(LONG iSysValue) override
    {
        // The screen size comes first, so an entry set for these two through PmNullSetSysValue has
        // no effect.
        if (iSysValue == SV_CXSCREEN)
            return S().cxScreen;
        if (iSysValue == SV_CYSCREEN)
            return S().cyScreen;
        auto it = S().sysValues.find(iSysValue);
        return it == S().sysValues.end() ? 0 : it->second;
    }

    bool CreateWindow(PmWindow *w) override
    {
        S().surfaces[w->hwnd].Resize(w->cx, w->cy);
        return true;
    }
    void DestroyWindow(PmWindow *w) override { S().surfaces.erase(w->hwnd); }
    void SetGeometry(PmWindow *w) override
    {
        Surface &s = S().surfaces[w->hwnd];
        // A plain move keeps the picture; only a change of size clears it.
        if (s.cx != w->cx || s.cy != w->cy)
            s.Resize(w->cx, w->cy);
    }
    void SetVisible(PmWindow *) override {}
    void SetText(PmWindow *) override {}
    void SetIcon(PmWindow *) override {}
    void Activate(PmWindow *w) override { S().hwndActivated = w->hwnd; }
    void Restack(PmWindow *) override {}
    void UpdateShape(PmWindow *) override {}

    bool PumpEvents(bool fBlock) override
    {
        // A poll leaves the script alone, so events arrive only when the program really waits.
        // Each wait runs one entry, and false tells the caller that none is left.
        if (!fBlock)
            return true;
        if (S().script.empty())
            return false;
        // Taken off the queue before it runs, because the entry may add more entries or enter a
        // message loop that calls this again.
        std::function<void()> fn = std::move(S().script.front());
        S().script.pop_front();
        fn();
        return true;
    }
    void Wake() override {}

    void FillRect(PmWindow *w, const RECTL *prclClip, const RECTL &rcl, ULONG rgb) override
    {
        PMNULLOP op = NewOp(PMNULLOP::FILL, w, prclClip);
        // The record holds the rectangle as asked for; clipping affects only the pixels.
        op.rcl = rcl;
        op.rgb = rgb;
        S().ops.push_back(op);
        FillSurface(S().surfaces[w->hwnd], Clip(w, prclClip), rcl, rgb);
    }

    void Line(PmWindow *w, const RECTL *prclClip, POINTL a, POINTL b, ULONG rgb) override
    {
        PMNULLOP op = NewOp(PMNULLOP::LINE, w, prclClip);
        op.ptlFrom = a;
        op.ptlTo = b;
        op.rgb = rgb;
        S().ops.push_back(op);
        /* Bresenham, both ends drawn. */
        Surface &s = S().surfaces[w->hwnd];
        RECTL clip = Clip(w, prclClip);
        // dy is kept negative, so err = dx + dy balances the two directions. From (0, 0) to (3,
        // 1), dx = 3, dy = -1 and err = 2, and the points drawn are (0, 0), (1, 0), (2, 1) and (3,
        // 1).
        LONG dx = labs(b.x - a.x), dy = -labs(b.y - a.y);
        LONG sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1, err = dx + dy;
        for (LONG x = a.x, y = a.y;;) {
            Plot(s, clip, x, y, rgb);
            if (x == b.x && y == b.y)
                break;
            // Both tests use this one value, though the first changes err; when both pass, the
            // step is diagonal.
            LONG e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }

    PmFont *OpenFont(const PmFontRequest &want) override
    {
        // Face, size and antialiasing together identify a font, so asking again for the same three
        // returns the same object.
        std::string key = want.face + "/" + std::to_string(want.lPixelSize) +
                          (want.fAntialias ? "/aa" : "/mono");
        auto &slot = S().fonts[key];
        if (!slot) {
            slot = std::make_unique<PmFont>();
            slot->asked = want;
            slot->family = want.face;
            // At least 1, so no font has zero height. A size of 12 gives descent 2, ascent 10 and
            // width 6; a size of 1 gives 0, 1 and 1, the width being raised from 0.
            LONG p = std::max<LONG>(want.lPixelSize, 1);
            slot->lDescent = p / 5;
            slot->lAscent = p - p / 5;
            slot->lAveCharWidth = std::max<LONG>(p / 2, 1);
            slot->lMaxCharInc = slot->lAveCharWidth;
        }
        return slot.get();
    }

    LONG TextWidth(PmFont *font, PCSZ, LONG cb) override { return cb * font->lAveCharWidth; }

    /* The cells are filled when asked; the glyphs themselves leave no pixels,
     * the recorded call says what was written. */
    void Text(PmWindow *w, const RECTL *prclClip, PmFont *font, POINTL pt, PCSZ pch, LONG cb,
              ULONG rgbFore, const ULONG *pBackground) override
    {
        PMNULLOP op = NewOp(PMNULLOP::TEXT, w, prclClip);
        op.ptlFrom = pt;
        // pt lies on the baseline, with the cells reaching below it by the descent. Three
        // characters of size 12 at (10, 20) take {10, 18, 28, 30}.
        op.rcl = RECTL{pt.x, pt.y - font->lDescent, pt.x + TextWidth(font, pch, cb),
                       pt.y + font->lAscent};
        op.rgb = rgbFore;
        op.fBackground = pBackground != nullptr;
        op.rgbBackground = pBackground ? *pBackground : 0;
        // Takes exactly cb bytes, so the text needs no terminator.
        op.text.assign(pch, (size_t)cb);
        op.face = font->asked.face;
        op.lPixelSize = font->asked.lPixelSize;
        op.fAntialias = font->asked.fAntialias;
        S().ops.push_back(op);
        if (pBackground)
            FillSurface(S().surfaces[w->hwnd], Clip(w, prclClip), op.rcl, *pBackground);
    }

    void Flush() override {}

    LONG ScreenPel(LONG x, LONG y) override
    {
        PMNULLOP op{};
        op.kind = PMNULLOP::READ;
        op.ptlFrom = POINTL{x, y};
        // Recorded before the range test, so reads off the screen are listed too.
        S().ops.push_back(op);
        if (x < 0 || y < 0 || x >= S().cxScreen || y >= S().cyScreen || !S().pel)
            return -1;
        return S().pel(x, y);
    }

    void PointerPos(POINTL *pptl) override { *pptl = S().pointer; }
};

}  // namespace

PmBackend *PmCreateNullBackend()
{
    return new NullBackend();
}

void PmNullInstall()
{
    // Clears the screen, system values, pointer and script, so a test must set these after this
    // call, not before.
    S() = NullState();
    PmInstallBackend(PmCreateNullBackend());
}

void PmNullSetSysValue(LONG iSysValue, LONG lValue)
{
    S().sysValues[iSysValue] = lValue;
}

void PmNullSetScreen(LONG cx, LONG cy, std::function<LONG(LONG, LONG)> pel)
{
    S().cxScreen = cx;
    S().cyScreen = cy;
    // With an empty function every screen read gives -1.
    S().pel = std::move(pel);
}

void PmNullSetPointer(LONG x, LONG y)
{
    S().pointer = POINTL{x, y};
}

void PmNullQueueKey(USHORT fsKC, USHORT usChar, USHORT usVk)
{
    S().script.push_back([=] { PmInputKey(fsKC, 0, usChar, usVk); });
}

void PmNullQueueMouse(HWND hwnd, ULONG msg, LONG x, LONG y)
{
    // The handle is looked up when the event is delivered, not when it is queued, so a window
    // destroyed in between is passed on as null rather than as a stale pointer.
    S().script.push_back([=] { PmInputMouse(PmWin(hwnd), msg, x, y, 0); });
}

void PmNullQueueClose(HWND hwnd)
{
    // For 0, the active window is likewise chosen at delivery, so earlier script entries can
    // change which one is closed.
    S().script.push_back([=] { PmInputClose(PmWin(hwnd ? hwnd : Pm().hwndActive)); });
}

void PmNullQueuePost(HWND hwnd, ULONG msg, ULONG mp1, ULONG mp2)
{
    S().script.push_back([=] { PmInputPost(PmWin(hwnd), msg, mp1, mp2); });
}

void PmNullQueueCall(std::function<void()> fn)
{
    S().script.push_back(std::move(fn));
}

const std::vector<PMNULLOP> &PmNullOps()
{
    // Refers to the live list: later drawing adds to it and may move its elements. Copy it to
    // compare before and after.
    return S().ops;
}

void PmNullClearOps()
{
    S().ops.clear();
}

ULONG PmNullPixel(HWND hwnd, LONG x, LONG y)
{
    // Uses find rather than indexing, so that asking about an unknown window does not create a
    // surface for it.
    auto it = S().surfaces.find(hwnd);
    if (it == S().surfaces.end() || x < 0 || y < 0 || x >= it->second.cx || y >= it->second.cy)
        return kUndrawn;
    return it->second.px[(size_t)y * (size_t)it->second.cx + (size_t)x];
}

HWND PmNullActivated()
{
    return S().hwndActivated;
}

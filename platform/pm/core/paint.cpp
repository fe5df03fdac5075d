/*
 * paint.cpp - update regions and presentation spaces: invalidation, the
 * WM_PAINT search, WinBeginPaint / WinEndPaint, window and screen spaces and
 * WinFillRect.
 *
 * A window's update region is kept as its bounding rectangle: a paint
 * covers the union of what was invalidated, which for the kit's windows is
 * the whole window anyway.
 */
#include "pmcore.h"

#include <algorithm>

namespace {

bool IsEmpty(const RECTL &r)
{
    return r.xRight <= r.xLeft || r.yTop <= r.yBottom;
}

RECTL Intersect(const RECTL &a, const RECTL &b)
{
    return RECTL{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom),
                 std::min(a.xRight, b.xRight), std::min(a.yTop, b.yTop)};
}

RECTL Union(const RECTL &a, const RECTL &b)
{
    return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom),
                 std::max(a.xRight, b.xRight), std::max(a.yTop, b.yTop)};
}

PmWindow *FindPaint(PmWindow *w)
{
    if (!w->fVisible)
        return nullptr;
    if (w->fUpdate && w->kind != PMK_DESKTOP) {
        if (w->cx > 0 && w->cy > 0)
            return w;
        w->fUpdate = false;
    }
    for (PmWindow *c : w->children)
        if (PmWindow *p = FindPaint(c))
            return p;
    return nullptr;
}

}  // namespace

/* PmInvalidate - adds prcl (NULL: the whole window), cut to the window, to
 * its update region; with fChildren the children's parts too. */
void PmInvalidate(PmWindow *w, const RECTL *prcl, bool fChildren)
{
    if (!w || w->kind == PMK_DESKTOP)
        return;
    RECTL whole{0, 0, w->cx, w->cy};
    RECTL r = prcl ? Intersect(*prcl, whole) : whole;
    if (!IsEmpty(r)) {
        w->rclUpdate = w->fUpdate ? Union(w->rclUpdate, r) : r;
        w->fUpdate = true;
    }
    if (!fChildren)
        return;
    for (PmWindow *c : w->children) {
        RECTL rc{r.xLeft - c->x, r.yBottom - c->y, r.xRight - c->x, r.yTop - c->y};
        PmInvalidate(c, &rc, true);
    }
}

PmWindow *PmFindPaintWindow()
{
    if (!Pm().fOpen)
        return nullptr;
    return FindPaint(&Pm().desktop);
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren)
{
    PmWindow *w = PmWin(hwnd);
    if (!w)
        return FALSE;
    if (w->kind == PMK_DESKTOP) {
        for (PmWindow *c : w->children)
            PmInvalidate(c, nullptr, true);
        return TRUE;
    }
    PmInvalidate(w, prcl, fIncludeChildren != FALSE);
    return TRUE;
}

/* WinValidateRect - drops the update region when prcl covers it (or is
 * NULL); a smaller rectangle leaves the bounding region as it is. */
BOOL WinValidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren)
{
    PmWindow *w = PmWin(hwnd);
    if (!w)
        return FALSE;
    if (!prcl || (prcl->xLeft <= w->rclUpdate.xLeft && prcl->yBottom <= w->rclUpdate.yBottom &&
                  prcl->xRight >= w->rclUpdate.xRight && prcl->yTop >= w->rclUpdate.yTop))
        w->fUpdate = false;
    if (fIncludeChildren)
        for (PmWindow *c : w->children)
            WinValidateRect(c->hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl)
{
    PmWindow *w = PmWin(hwnd);
    if (!w || !w->fUpdate) {
        if (prcl)
            *prcl = RECTL{0, 0, 0, 0};
        return FALSE;
    }
    if (prcl)
        *prcl = w->rclUpdate;
    return TRUE;
}

PmPS *PmSpace(HPS hps)
{
    auto it = Pm().spaces.find(hps);
    return it == Pm().spaces.end() ? nullptr : it->second.get();
}

HPS PmNewSpace(PmWindow *w, bool fPaint, const RECTL *prclClip)
{
    PmState &pm = Pm();
    auto ps = std::make_unique<PmPS>();
    ps->hps = pm.ulNextHps++;
    ps->w = w;
    ps->fPaint = fPaint;
    if (prclClip) {
        ps->fClip = true;
        ps->rclClip = *prclClip;
    }
    HPS hps = ps->hps;
    pm.spaces[hps] = std::move(ps);
    return hps;
}

void PmFreeSpace(HPS hps)
{
    Pm().spaces.erase(hps);
}

/*
 * WinBeginPaint - the window's space for this paint, clipped to its update
 * rectangle, which is stored in *prclPaint and becomes valid.  The space
 * passed in is not used: the layer always hands out the window's own.
 */
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint)
{
    (void)hps;
    PmWindow *w = PmWin(hwnd);
    if (!w || w->kind == PMK_DESKTOP)
        return NULLHANDLE;
    RECTL r = w->fUpdate ? w->rclUpdate : RECTL{0, 0, 0, 0};
    w->fUpdate = false;
    if (prclPaint)
        *prclPaint = r;
    return PmNewSpace(w, true, &r);
}

BOOL WinEndPaint(HPS hps)
{
    PmPS *ps = PmSpace(hps);
    if (!ps || !ps->fPaint)
        return FALSE;
    PmBack()->Flush();
    PmFreeSpace(hps);
    return TRUE;
}

HPS WinGetPS(HWND hwnd)
{
    PmWindow *w = PmWin(hwnd);
    if (!w || w->kind == PMK_DESKTOP)
        return NULLHANDLE;
    return PmNewSpace(w, false, nullptr);
}

/* WinGetScreenPS - a space that reads the whole screen; it draws nothing. */
HPS WinGetScreenPS(HWND hwndDesktop)
{
    (void)hwndDesktop;
    if (!Pm().fOpen)
        return NULLHANDLE;
    return PmNewSpace(nullptr, false, nullptr);
}

BOOL WinReleasePS(HPS hps)
{
    PmPS *ps = PmSpace(hps);
    if (!ps || ps->fPaint)
        return FALSE;
    PmBack()->Flush();
    PmFreeSpace(hps);
    return TRUE;
}

BOOL WinFillRect(HPS hps, const RECTL *prcl, LONG lColor)
{
    PmPS *ps = PmSpace(hps);
    if (!ps || !prcl)
        return FALSE;
    if (!ps->w)
        return FALSE;
    if (!IsEmpty(*prcl))
        PmBack()->FillRect(ps->w, ps->fClip ? &ps->rclClip : nullptr, *prcl,
                           PmResolveColor(ps, lColor, false));
    return TRUE;
}

/*
 * window.cpp - windows and classes: creation and destruction, the tree,
 * text, positions and sizes, visibility, focus, capture, activation and the
 * default window procedure.
 */
#include "pmcore.h"

#include <string.h>

#include <algorithm>
#include <functional>

namespace {

/* The preregistered classes, by the numbers that WC_FRAME and WC_BUTTON stand for. */
constexpr uintptr_t kAtomFrame = 0xFFFF0001UL;
constexpr uintptr_t kAtomButton = 0xFFFF0003UL;
// The class names behind the two numbers above. PmRegisterBuiltinClasses registers them, and
// PmCreate compares a class's name with them to pick the window's kind.
const char *const kFrameClassName = "#1";
const char *const kButtonClassName = "#3";

// A class argument may be a number carried in the pointer itself, from 0xFFFF0000 to 0xFFFFFFFF,
// and must not be read as a string. The first test keeps out 64-bit addresses whose low half
// merely looks like such a number.
bool IsAtom(PCSZ psz)
{
    uintptr_t v = (uintptr_t)psz;
    return v <= 0xFFFFFFFFUL && (v & 0xFFFF0000UL) == 0xFFFF0000UL;
}

// Each class is its own allocation, so the pointer returned here, and the one a window keeps in
// cls, stays good when the vector grows.
PmClass *FindClassByName(const std::string &name)
{
    for (auto &c : Pm().classes)
        if (c->name == name)
            return c.get();
    return nullptr;
}

// Takes w out of its parent's list but leaves w->parent set; PmSetPos relies on that when it links
// the window again under the same parent.
void Unlink(PmWindow *w)
{
    if (!w->parent)
        return;
    auto &sib = w->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
}

// The children list runs from top to bottom, so the front is the topmost window. With children A,
// B, linking w behind A gives A, w, B. A handle that is unknown or belongs to another parent puts
// w on top. w must not be in the list already, or it would appear twice.
void Link(PmWindow *w, PmWindow *parent, HWND hwndBehind)
{
    w->parent = parent;
    auto &sib = parent->children;
    PmWindow *behind = (hwndBehind == HWND_TOP || hwndBehind == HWND_BOTTOM) ? nullptr : PmWin(hwndBehind);
    if (hwndBehind == HWND_BOTTOM)
        sib.push_back(w);
    else if (behind && behind->parent == parent)
        sib.insert(std::find(sib.begin(), sib.end(), behind) + 1, w);
    else
        sib.insert(sib.begin(), w);
}

// Counts w as within itself, so a test against a frame also covers the frame's own focus or
// capture.
bool IsWithin(const PmWindow *w, const PmWindow *ancestor)
{
    for (; w; w = w->parent)
        if (w == ancestor)
            return true;
    return false;
}

// A transparent parent's shape is worked out again when a child moves, shows or hides. A parent
// being destroyed is left alone, since its shape no longer matters.
void ShapeParent(PmWindow *w)
{
    if (w->parent && w->parent->fTransparent && !w->parent->fDestroying)
        PmBack()->UpdateShape(w->parent);
}

/* Frames keep the focus among their own windows: activating one gives the
 * focus to its client (or to the frame) unless it is already inside. */
void Activate(PmWindow *top)
{
    PmState &pm = Pm();
    if (!top || top->kind == PMK_DESKTOP)
        return;
    HWND hwndOld = pm.hwndActive;
    if (hwndOld != top->hwnd) {
        // Set before either message goes out, so that handlers already see the new active window
        // and PmSetFocus, called below, finds nothing left to activate. That is what ends the
        // recursion between the two functions.
        pm.hwndActive = top->hwnd;
        if (PmWindow *old = PmWin(hwndOld))
            PmSend(old, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(old->hwnd));
        PmSend(top, WM_ACTIVATE, MPFROMSHORT(TRUE), MPFROMHWND(top->hwnd));
    }
    PmBack()->Activate(top);
    PmWindow *focus = PmWin(pm.hwndFocus);
    if (!focus || !IsWithin(focus, top)) {
        PmWindow *client = PmWin(WinWindowFromID(top->hwnd, FID_CLIENT));
        PmSetFocus(client ? client : top);
    }
}

// Tears down w and everything below it; w is freed on return. Handles kept in PmState are cleared
// first, then the procedure is told, then the children go, and the window's own backend part and
// map entry go last.
void Destroy(PmWindow *w)
{
    PmState &pm = Pm();
    w->fDestroying = true;
    // Focus and capture are dropped if they lie anywhere below w, not just on w. The focus goes
    // without a WM_SETFOCUS, and no other window receives it here.
    if (PmWindow *f = PmWin(pm.hwndFocus); f && IsWithin(f, w))
        pm.hwndFocus = NULLHANDLE;
    if (PmWindow *c = PmWin(pm.hwndCapture); c && IsWithin(c, w))
        pm.hwndCapture = NULLHANDLE;
    if (pm.hwndActive == w->hwnd)
        pm.hwndActive = NULLHANDLE;
    // Sent while the window and its children can still be looked up, so the handler can query
    // them.
    PmSend(w, WM_DESTROY, MPVOID, MPVOID);
    // A copy, because each child's Destroy removes it from w->children and would upset a loop over
    // the list itself.
    std::vector<PmWindow *> kids = w->children;
    for (PmWindow *c : kids)
        Destroy(c);
    PmBack()->DestroyWindow(w);
    // Drops the spaces that point at w, which would otherwise be left with a dangling pointer.
    // erase returns the next entry, so the loop advances just once either way.
    for (auto it = pm.spaces.begin(); it != pm.spaces.end();)
        it = it->second->w == w ? pm.spaces.erase(it) : std::next(it);
    PmWindow *parent = w->parent;
    Unlink(w);
    // Done after Unlink, so that the new shape is computed without w.
    if (parent && parent->fTransparent && !parent->fDestroying)
        PmBack()->UpdateShape(parent);
    // The map owns the window, so this erase frees it. Nothing may use w afterwards. The map is
    // changed under lockQueue, as in PmCreate.
    PmHold hold(pm.lockQueue);
    pm.windows.erase(w->hwnd);
}

}  // namespace

// Needs an open session with its hab set, since WinRegisterClass refuses otherwise. The names are
// ordinary strings here, not numbers, so they pass its IsAtom test.
void PmRegisterBuiltinClasses()
{
    WinRegisterClass(Pm().hab, kFrameClassName, PmFrameProc, CS_FRAME, 0);
    WinRegisterClass(Pm().hab, kButtonClassName, PmButtonProc, 0, 0);
}

// The desktop is not in the map and exists only while the session is open. A destroyed window's
// handle gives null, so code that has sent a message can look the handle up again to learn whether
// the window survived.
PmWindow *PmWin(HWND hwnd)
{
    PmState &pm = Pm();
    if (hwnd == HWND_DESKTOP)
        return pm.fOpen ? &pm.desktop : nullptr;
    auto it = pm.windows.find(hwnd);
    return it == pm.windows.end() ? nullptr : it->second.get();
}

// Numbers are turned into the built-in names before the lookup, so 0xFFFF0003 and the string "#3"
// find the same class. Any other number gives null.
const PmClass *PmFindClass(PCSZ pszClass)
{
    if (!pszClass)
        return nullptr;
    if (IsAtom(pszClass)) {
        uintptr_t v = (uintptr_t)pszClass;
        if (v == kAtomFrame)
            return FindClassByName(kFrameClassName);
        if (v == kAtomButton)
            return FindClassByName(kButtonClassName);
        return nullptr;
    }
    return FindClassByName(pszClass);
}

bool PmIsTopLevel(const PmWindow *w)
{
    return w && w->parent && w->parent->kind == PMK_DESKTOP;
}

// Climbs until the parent is the desktop. A top-level window gives itself, the desktop gives null.
PmWindow *PmTopLevelOf(PmWindow *w)
{
    while (w && w->parent && w->parent->kind != PMK_DESKTOP)
        w = w->parent;
    return (w && w->kind != PMK_DESKTOP) ? w : nullptr;
}

bool PmIsShowing(const PmWindow *w)
{
    for (; w; w = w->parent)
        if (!w->fVisible)
            return false;
    return true;
}

// Positions are relative to the parent's lower left corner, so they add up: a child at (4, 6) in a
// frame at (100, 50) starts at (104, 56).
POINTL PmScreenOrigin(const PmWindow *w)
{
    POINTL p{0, 0};
    for (; w && w->kind != PMK_DESKTOP; w = w->parent) {
        p.x += w->x;
        p.y += w->y;
    }
    return p;
}

// Calls the procedure directly and waits for its answer. The procedure may destroy w, so a caller
// that needs the window later should keep its handle. A missing window or procedure answers 0,
// which looks the same as a procedure returning 0.
MRESULT PmSend(PmWindow *w, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (!w || !w->pfn)
        return 0;
    return w->pfn(w->hwnd, msg, mp1, mp2);
}

/*
 * PmCreate - makes a window, mirrors it in the backend and sends WM_CREATE;
 * a procedure that answers WM_CREATE with TRUE refuses the window.  init,
 * when given, fills the window's class-specific fields before the backend
 * sees it.
 */
PmWindow *PmCreate(PmWindow *parent, const PmClass *cls, PCSZ pszText, ULONG flStyle,
                   LONG x, LONG y, LONG cx, LONG cy, HWND hwndOwner, HWND hwndBehind,
                   USHORT id, const std::string &fontNameSize, PVOID pCtlData,
                   const std::function<void(PmWindow *)> &init)
{
    PmState &pm = Pm();
    if (!pm.fOpen || !parent || !cls)
        return nullptr;
    auto owned = std::make_unique<PmWindow>();
    PmWindow *w = owned.get();
    w->hwnd = pm.ulNextHwnd++;
    w->cls = cls;
    // The procedure is copied from the class, so subclassing this window or registering the class
    // again affects the one without the other.
    w->pfn = cls->pfn;
    w->kind = cls->name == kFrameClassName ? PMK_FRAME
            : cls->name == kButtonClassName ? PMK_BUTTON : PMK_CLIENT;
    // Visibility lives in fVisible alone; the style is kept without WS_VISIBLE so that the two
    // cannot disagree.
    w->flStyle = flStyle & ~WS_VISIBLE;
    w->fVisible = (flStyle & WS_VISIBLE) != 0;
    w->id = id;
    w->text = pszText ? pszText : "";
    w->x = x;
    w->y = y;
    w->cx = std::max<LONG>(cx, 0);
    w->cy = std::max<LONG>(cy, 0);
    w->hwndOwner = hwndOwner;
    w->fontNameSize = fontNameSize;
    // A frame inside another window, rather than on the desktop, is transparent and has its shape
    // kept up to date from its children.
    w->fTransparent = w->kind == PMK_FRAME && parent->kind != PMK_DESKTOP;
    if (init)
        init(w);
    {
        // The map takes ownership here; w still points at the same object. The braces release the
        // lock before the backend is called.
        PmHold hold(pm.lockQueue);
        pm.windows[w->hwnd] = std::move(owned);
    }
    Link(w, parent, hwndBehind);
    // Undoes the link and the map entry by hand. Destroy is not used because the procedure has not
    // had WM_CREATE and so gets no WM_DESTROY.
    if (!PmBack()->CreateWindow(w)) {
        Unlink(w);
        PmHold hold(pm.lockQueue);
        pm.windows.erase(w->hwnd);
        return nullptr;
    }
    // The procedure may destroy its own window during WM_CREATE, leaving w dangling. The saved
    // handle is what tells whether w may still be touched.
    HWND hwnd = w->hwnd;
    if (PmSend(w, WM_CREATE, MPFROMP(pCtlData), MPVOID)) {
        if (PmWin(hwnd))
            Destroy(w);
        return nullptr;
    }
    if (!PmWin(hwnd))
        return nullptr;
    // Shown only once the procedure has accepted the window, so a refused one never appears.
    if (w->fVisible) {
        PmBack()->SetVisible(w);
        PmInvalidate(w, nullptr, false);
        ShapeParent(w);
    }
    return w;
}

PmWindow *PmCreate(PmWindow *parent, const PmClass *cls, PCSZ pszText, ULONG flStyle,
                   LONG x, LONG y, LONG cx, LONG cy, HWND hwndOwner, HWND hwndBehind,
                   USHORT id, const std::string &fontNameSize, PVOID pCtlData)
{
    return PmCreate(parent, cls, pszText, flStyle, x, y, cx, cy, hwndOwner, hwndBehind,
                    id, fontNameSize, pCtlData, nullptr);
}

/* WinRegisterClass - registering a name again replaces its procedure and style. */
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData)
{
    PmState &pm = Pm();
    if (!pm.fOpen || hab != pm.hab || !pszClassName || !*pszClassName || !pfnWndProc ||
        IsAtom(pszClassName)) {
        return FALSE;
    }
    // An existing entry is changed in place. Windows made earlier keep the procedure they copied,
    // but their cls pointer leads to the new style.
    PmClass *c = FindClassByName(pszClassName);
    if (!c) {
        pm.classes.push_back(std::make_unique<PmClass>());
        c = pm.classes.back().get();
        c->name = pszClassName;
    }
    c->pfn = pfnWndProc;
    c->flStyle = flStyle;
    c->cbWindowData = cbWindowData;
    return TRUE;
}

/* Finds PP_FONTNAMESIZE in a PRESPARAMS block; "" when it is absent. */
static std::string FontFromPresParams(PVOID pPresParams)
{
    const PRESPARAMS *pp = (const PRESPARAMS *)pPresParams;
    if (!pp)
        return "";
    const BYTE *p = (const BYTE *)pp->aparam;
    const BYTE *end = p + pp->cb;
    // The block is a run of id, length and value, one right after the other. The loop needs room
    // for a whole id and length, and stops at a value that would run past the end.
    while (p + 2 * sizeof(ULONG) <= end) {
        const PARAM *param = (const PARAM *)p;
        const BYTE *data = param->ab;
        if (data + param->cb > end)
            break;
        // The value need not end in a null: strnlen stops at a null or at cb. Eight bytes holding
        // "10.Helv" and its null give seven characters.
        if (param->id == PP_FONTNAMESIZE)
            return std::string((const char *)data, strnlen((const char *)data, param->cb));
        p = data + param->cb;
    }
    return "";
}

HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle,
                     LONG x, LONG y, LONG cx, LONG cy, HWND hwndOwner,
                     HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams)
{
    PmWindow *parent = PmWin(hwndParent);
    const PmClass *cls = PmFindClass(pszClass);
    if (!parent)
        return NULLHANDLE;
    if (!cls)
        return NULLHANDLE;
    PmWindow *w = PmCreate(parent, cls, pszName, flStyle, x, y, cx, cy, hwndOwner,
                           hwndInsertBehind, (USHORT)id, FontFromPresParams(pPresParams),
                           pCtlData);
    return w ? w->hwnd : NULLHANDLE;
}

/* WinDestroyWindow - the window, then its children; WM_DESTROY to each. */
BOOL WinDestroyWindow(HWND hwnd)
{
    PmWindow *w = PmWin(hwnd);
    // The fDestroying test refuses a call made for a window from its own WM_DESTROY handler, which
    // would otherwise start a second teardown.
    if (!w || w->kind == PMK_DESKTOP || w->fDestroying)
        return FALSE;
    Destroy(w);
    return TRUE;
}

// Changes this one window, not its class. The old procedure is returned so that the new one can
// pass messages on to it.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp)
{
    PmWindow *w = PmWin(hwnd);
    if (!w || w->kind == PMK_DESKTOP || !pfnwp)
        return nullptr;
    PFNWP old = w->pfn;
    w->pfn = pfnwp;
    return old;
}

BOOL WinIsWindow(HAB hab, HWND hwnd)
{
    (void)hab;
    return PmWin(hwnd) != nullptr;
}

/* WinWindowFromID - the child of hwndParent with that id. */
HWND WinWindowFromID(HWND hwndParent, ULONG id)
{
    PmWindow *p = PmWin(hwndParent);
    if (!p)
        return NULLHANDLE;
    // Looks at direct children only, from the top down; with duplicate ids the topmost wins, so
    // restacking can change the answer.
    for (PmWindow *c : p->children)
        if (c->id == id)
            return c->hwnd;
    return NULLHANDLE;
}

HWND WinQueryWindow(HWND hwnd, LONG lCode)
{
    PmWindow *w = PmWin(hwnd);
    if (!w)
        return NULLHANDLE;
    // Steps through the siblings in stacking order. With A, B, C from the top, QW_NEXT from B
    // gives C and QW_PREV gives A; QW_PREV from A reaches index -1 and gives NULLHANDLE.
    auto sibling = [&](int step) -> HWND {
        if (!w->parent)
            return NULLHANDLE;
        auto &sib = w->parent->children;
        auto it = std::find(sib.begin(), sib.end(), w);
        long i = (it - sib.begin()) + step;
        return (i >= 0 && i < (long)sib.size()) ? sib[(size_t)i]->hwnd : NULLHANDLE;
    };
    switch (lCode) {
    case QW_PARENT: return w->parent ? w->parent->hwnd : NULLHANDLE;
    case QW_OWNER:  return w->hwndOwner;
    case QW_TOP:    return w->children.empty() ? NULLHANDLE : w->children.front()->hwnd;
    case QW_BOTTOM: return w->children.empty() ? NULLHANDLE : w->children.back()->hwnd;
    case QW_NEXT:   return sibling(1);
    case QW_PREV:   return sibling(-1);
    default:        return NULLHANDLE;
    }
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText)
{
    PmWindow *w = PmWin(hwnd);
    if (!w || w->kind == PMK_DESKTOP)
        return FALSE;
    w->text = pszText ? pszText : "";
    PmBack()->SetText(w);
    // The backend hears of every new text, but a button must also be painted again to show it.
    if (w->kind == PMK_BUTTON)
        PmInvalidate(w, nullptr, false);
    return TRUE;
}

/* WinQueryWindowText - at most cchBufferMax - 1 bytes and the terminator. */
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer)
{
    PmWindow *w = PmWin(hwnd);
    if (!w || !pchBuffer || cchBufferMax <= 0)
        return 0;
    // "Hello" into a buffer of 4 copies min(5, 3) = 3 bytes and returns 3. The test above keeps a
    // size of 0 from wrapping round in the subtraction.
    size_t n = std::min(w->text.size(), (size_t)cchBufferMax - 1);
    memcpy(pchBuffer, w->text.data(), n);
    pchBuffer[n] = '\0';
    return (LONG)n;
}

/*
 * PmSetPos - the one place where a window moves, sizes, shows, hides, is
 * restacked and activated.  A new size invalidates the whole window and
 * sends WM_SIZE (old size in mp1, new in mp2); the children's places on the
 * backend follow, since PM anchors them at the lower left.
 */
void PmSetPos(PmWindow *w, HWND hwndBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    PmState &pm = Pm();
    HWND hwnd = w->hwnd;
    LONG cxOld = w->cx, cyOld = w->cy;
    bool fSized = false, fMoved = false;
    // Compared after clamping, so asking for a negative width on a window already 0 wide is no
    // change and sends no WM_SIZE.
    if ((fl & SWP_SIZE) && (std::max<LONG>(cx, 0) != w->cx || std::max<LONG>(cy, 0) != w->cy)) {
        w->cx = std::max<LONG>(cx, 0);
        w->cy = std::max<LONG>(cy, 0);
        fSized = true;
    }
    if ((fl & SWP_MOVE) && (x != w->x || y != w->y)) {
        w->x = x;
        w->y = y;
        fMoved = true;
    }
    if (fSized || fMoved) {
        PmBack()->SetGeometry(w);
        ShapeParent(w);
    }
    if (fSized) {
        for (PmWindow *c : w->children)
            PmBack()->SetGeometry(c);
        if (w->fTransparent)
            PmBack()->UpdateShape(w);
    }
    // Link only inserts, so the window has to leave the list first.
    if ((fl & SWP_ZORDER) && w->parent) {
        Unlink(w);
        Link(w, w->parent, hwndBehind);
        PmBack()->Restack(w);
    }
    // Sent after geometry and stacking are settled, so the handler sees the final state. It may
    // also destroy the window, hence the new lookup before w is used again.
    if (fSized) {
        PmInvalidate(w, nullptr, false);
        PmSend(w, WM_SIZE, MPFROM2SHORT(cxOld, cyOld), MPFROM2SHORT(w->cx, w->cy));
        if (!(w = PmWin(hwnd)))
            return;
    }
    if ((fl & SWP_SHOW) && !w->fVisible) {
        w->fVisible = true;
        PmBack()->SetVisible(w);
        PmInvalidate(w, nullptr, true);
        ShapeParent(w);
    } else if ((fl & SWP_HIDE) && w->fVisible) {
        w->fVisible = false;
        PmBack()->SetVisible(w);
        ShapeParent(w);
        if (PmWindow *f = PmWin(pm.hwndFocus); f && IsWithin(f, w) && w->parent)
            PmSetFocus(w->parent->kind == PMK_DESKTOP ? nullptr : w->parent);
    }
    if (fl & SWP_ACTIVATE)
        Activate(PmTopLevelOf(w));
}

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    PmWindow *w = PmWin(hwnd);
    if (!w || w->kind == PMK_DESKTOP)
        return FALSE;
    PmSetPos(w, hwndInsertBehind, x, y, cx, cy, fl);
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    PmWindow *w = PmWin(hwnd);
    if (!w || !pswp)
        return FALSE;
    *pswp = SWP{};
    // Only visibility is reported in fl; the position is relative to the parent.
    pswp->fl = w->fVisible ? SWP_SHOW : SWP_HIDE;
    pswp->x = w->x;
    pswp->y = w->y;
    pswp->cx = w->cx;
    pswp->cy = w->cy;
    pswp->hwnd = w->hwnd;
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest)
{
    PmWindow *w = PmWin(hwnd);
    if (!w || !prclDest)
        return FALSE;
    *prclDest = RECTL{0, 0, w->cx, w->cy};
    return TRUE;
}

BOOL WinIsWindowVisible(HWND hwnd)
{
    return PmIsShowing(PmWin(hwnd));
}

/* PmSetFocus - WM_SETFOCUS to the window losing and to the one gaining it;
 * a window inside an inactive frame activates that frame. */
void PmSetFocus(PmWindow *w)
{
    PmState &pm = Pm();
    // Focus on the desktop counts as focus nowhere.
    if (w && w->kind == PMK_DESKTOP)
        w = nullptr;
    HWND hwndNew = w ? w->hwnd : NULLHANDLE;
    if (pm.hwndFocus == hwndNew)
        return;
    HWND hwndOld = pm.hwndFocus;
    // Stored before the messages, so a handler that asks for the focus gets the new window. Each
    // message carries the other window's handle in mp1.
    pm.hwndFocus = hwndNew;
    if (PmWindow *old = PmWin(hwndOld))
        PmSend(old, WM_SETFOCUS, MPFROMHWND(hwndNew), MPFROMSHORT(FALSE));
    // The losing window's handler may have destroyed the new one, so the handle is checked before
    // w is used.
    if (w && PmWin(hwndNew)) {
        PmSend(w, WM_SETFOCUS, MPFROMHWND(hwndOld), MPFROMSHORT(TRUE));
        PmWindow *top = PmTopLevelOf(w);
        // Skipped if a handler has moved the focus elsewhere meanwhile, or if the frame is already
        // active, as it is when Activate made this call.
        if (top && pm.hwndActive != top->hwnd && pm.hwndFocus == hwndNew)
            Activate(top);
    }
}

BOOL WinSetFocus(HWND hwndDesktop, HWND hwndNewFocus)
{
    (void)hwndDesktop;
    PmWindow *w = PmWin(hwndNewFocus);
    // A zero handle is valid and takes the focus away from every window; only a nonzero handle
    // that names no window fails.
    if (hwndNewFocus && !w)
        return FALSE;
    PmSetFocus(w);
    return TRUE;
}

HWND WinQueryFocus(HWND hwndDesktop)
{
    (void)hwndDesktop;
    return Pm().hwndFocus;
}

HWND WinQueryCapture(HWND hwndDesktop)
{
    (void)hwndDesktop;
    return Pm().hwndCapture;
}

/*
 * WinDefWindowProc - what a window does with a message its procedure
 * leaves: WM_CLOSE ends the loop, WM_PAINT validates, WM_CHAR goes on to the
 * owner (so that keys reach a dialog through its controls), a button press
 * activates the frame it falls in.
 */
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PmWindow *w = PmWin(hwnd);
    if (!w)
        return 0;
    switch (msg) {
    case WM_CLOSE:
        // Posted rather than sent, so the loop meets WM_QUIT when it takes it from the queue.
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        return 0;
    case WM_PAINT: {
        RECTL rcl;
        WinEndPaint(WinBeginPaint(hwnd, NULLHANDLE, &rcl));
        return 0;
    }
    case WM_ERASEBACKGROUND:
        return MRFROMSHORT(FALSE);
    case WM_CHAR:
        // Follows the owner, not the parent. If the owner's procedure also leaves the key to this
        // function, it goes on to that window's owner in turn.
        if (PmWindow *owner = PmWin(w->hwndOwner); owner && owner->kind != PMK_DESKTOP)
            return PmSend(owner, msg, mp1, mp2);
        return MRFROMSHORT(FALSE);
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
    case WM_BUTTON3DOWN:
        if (PmWindow *top = PmTopLevelOf(w); top && Pm().hwndActive != top->hwnd)
            Activate(top);
        return MRFROMSHORT(FALSE);
    default:
        return 0;
    }
}

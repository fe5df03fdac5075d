/*
 * queue.cpp - the message queue: posted and sent messages, the loop's
 * WinGetMsg and WinDispatchMsg, and the input that backends report.
 *
 * Posted messages and input share one queue in arrival order.  WM_PAINT is
 * never queued: when the queue is empty the first window that needs painting
 * gets one, as on PM.  Only the queue is shared with other threads.
 */
#include "pmcore.h"

#include <chrono>

namespace {

ULONG NowMs()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return (ULONG)duration_cast<milliseconds>(steady_clock::now() - start).count();
}

bool IsWithin(HWND hwnd, HWND hwndFilter)
{
    for (PmWindow *w = PmWin(hwnd); w && w->kind != PMK_DESKTOP; w = w->parent)
        if (w->hwnd == hwndFilter)
            return true;
    return false;
}

bool Matches(const QMSG &q, HWND hwndFilter, ULONG first, ULONG last)
{
    if (hwndFilter && !IsWithin(q.hwnd, hwndFilter))
        return false;
    if (first == 0 && last == 0)
        return true;
    return q.msg >= first && q.msg <= last;
}

/* Takes (or, without fRemove, copies) the first queued message that passes
 * the filter. */
bool TakeQueued(PQMSG pqmsg, HWND hwndFilter, ULONG first, ULONG last, bool fRemove)
{
    PmState &pm = Pm();
    PmHold hold(pm.lockQueue);
    for (auto it = pm.queue.begin(); it != pm.queue.end(); ++it) {
        if (!Matches(*it, hwndFilter, first, last))
            continue;
        *pqmsg = *it;
        if (fRemove)
            pm.queue.erase(it);
        return true;
    }
    return false;
}

bool TakePaint(PQMSG pqmsg, HWND hwndFilter, ULONG first, ULONG last)
{
    PmWindow *w = PmFindPaintWindow();
    if (!w)
        return false;
    QMSG q{};
    q.hwnd = w->hwnd;
    q.msg = WM_PAINT;
    q.time = NowMs();
    if (!Matches(q, hwndFilter, first, last))
        return false;
    *pqmsg = q;
    return true;
}

}  // namespace

void PmPostQmsg(const QMSG &qmsg)
{
    PmState &pm = Pm();
    {
        PmHold hold(pm.lockQueue);
        pm.queue.push_back(qmsg);
    }
    PmBack()->Wake();
}

void PmDropQueue()
{
    PmHold hold(Pm().lockQueue);
    Pm().queue.clear();
}

/*
 * WinPostMsg - queues the message for hwnd (NULLHANDLE: for the queue
 * itself).  Safe from any thread: the window's existence is checked under
 * the queue's lock, which window creation and destruction also take.
 */
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PmState &pm = Pm();
    QMSG q{};
    q.hwnd = hwnd;
    q.msg = msg;
    q.mp1 = mp1;
    q.mp2 = mp2;
    q.time = NowMs();
    {
        PmHold hold(pm.lockQueue);
        if (!pm.fOpen || !pm.hmq)
            return FALSE;
        if (hwnd && hwnd != HWND_DESKTOP && !pm.windows.count(hwnd))
            return FALSE;
        pm.queue.push_back(q);
    }
    PmBack()->Wake();
    return TRUE;
}

/* WinSendMsg - calls the window's procedure at once; 0 for no window. */
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PmWindow *w = PmWin(hwnd);
    if (!w)
        return 0;
    return PmSend(w, msg, mp1, mp2);
}

/*
 * WinGetMsg - the next message: queued ones first, then WM_PAINT for a
 * window that needs it, else it waits for input.  A WM_CHAR that matches
 * an accelerator comes out as its command.  FALSE once WM_QUIT is
 * retrieved, and when the backend can never deliver input again (the null
 * backend's script has ended), which ends a loop as WM_QUIT would.
 */
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst,
               ULONG msgFilterLast)
{
    PmState &pm = Pm();
    if (!pm.fOpen || hab != pm.hab || !pm.hmq || !pqmsg)
        return FALSE;
    PmBack()->PumpEvents(false);
    for (;;) {
        if (TakeQueued(pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, true))
            break;
        if (TakePaint(pqmsg, hwndFilter, msgFilterFirst, msgFilterLast))
            break;
        if (!PmBack()->PumpEvents(true)) {
            *pqmsg = QMSG{};
            pqmsg->msg = WM_QUIT;
            return FALSE;
        }
    }
    PmTranslateAccel(pqmsg);
    return pqmsg->msg != WM_QUIT;
}

/* WinPeekMsg - like WinGetMsg without waiting; FALSE when nothing is there. */
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst,
                ULONG msgFilterLast, ULONG fl)
{
    PmState &pm = Pm();
    if (!pm.fOpen || hab != pm.hab || !pm.hmq || !pqmsg)
        return FALSE;
    PmBack()->PumpEvents(false);
    if (TakeQueued(pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, (fl & PM_REMOVE) != 0) ||
        TakePaint(pqmsg, hwndFilter, msgFilterFirst, msgFilterLast)) {
        if (fl & PM_REMOVE)
            PmTranslateAccel(pqmsg);
        return TRUE;
    }
    return FALSE;
}

/*
 * WinDispatchMsg - hands the message to its window's procedure.  A window
 * that left its update region after WM_PAINT is taken as painted, so that a
 * procedure which never calls WinBeginPaint cannot make the loop spin.
 */
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg)
{
    (void)hab;
    if (!pqmsg)
        return 0;
    PmWindow *w = PmWin(pqmsg->hwnd);
    if (!w || w->kind == PMK_DESKTOP)
        return 0;
    MRESULT mr = PmSend(w, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
    if (pqmsg->msg == WM_PAINT && (w = PmWin(pqmsg->hwnd)) != nullptr)
        w->fUpdate = false;
    return mr;
}

/* ---- Input from the backend ------------------------------------------------ */

void PmInputKey(USHORT fsKC, UCHAR uchScan, USHORT usChar, USHORT usVk)
{
    PmState &pm = Pm();
    PmWindow *target = PmWin(pm.hwndFocus);
    if (!target)
        target = PmWin(pm.hwndActive);
    if (!target || target->kind == PMK_DESKTOP)
        return;
    QMSG q{};
    q.hwnd = target->hwnd;
    q.msg = WM_CHAR;
    ULONG mp1 = (ULONG)(fsKC | KC_SCANCODE) | (1UL << 16) | ((ULONG)uchScan << 24);
    q.mp1 = MPFROMLONG(mp1);
    q.mp2 = MPFROM2SHORT(usChar, usVk);
    q.time = NowMs();
    PmPostQmsg(q);
}

void PmInputMouse(PmWindow *w, ULONG msg, LONG x, LONG y, USHORT fsKC)
{
    PmState &pm = Pm();
    PmWindow *target = PmWin(pm.hwndCapture);
    if (target && target != w) {
        POINTL from = PmScreenOrigin(w), to = PmScreenOrigin(target);
        x += from.x - to.x;
        y += from.y - to.y;
    } else {
        target = w;
    }
    if (!target || target->kind == PMK_DESKTOP)
        return;
    QMSG q{};
    q.hwnd = target->hwnd;
    q.msg = msg;
    q.mp1 = MPFROM2SHORT((SHORT)x, (SHORT)y);
    q.mp2 = MPFROM2SHORT(0, fsKC);
    q.time = NowMs();
    PmPostQmsg(q);
}

void PmInputClose(PmWindow *w)
{
    if (w)
        WinPostMsg(w->hwnd, WM_CLOSE, MPVOID, MPVOID);
}

/*
 * PmExternalMessageAllowed - messages another program may post: the
 * application's own (WM_USER and above) and the system messages whose
 * parameters are plain values.  System messages whose parameters point to
 * memory (WM_CREATE, WM_INITDLG, WM_ERASEBACKGROUND, ...) would hand this
 * program addresses from elsewhere, so they are refused.
 */
bool PmExternalMessageAllowed(ULONG msg)
{
    switch (msg) {
    case WM_NULL:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_HELP:
    case WM_CLOSE:
    case WM_QUIT:
    case WM_CHAR:
        return true;
    default:
        return msg >= WM_USER;
    }
}

bool PmInputPost(PmWindow *w, ULONG msg, ULONG mp1, ULONG mp2)
{
    if (!w || w->kind == PMK_DESKTOP || !PmExternalMessageAllowed(msg))
        return false;
    return WinPostMsg(w->hwnd, msg, MPFROMLONG(mp1), MPFROMLONG(mp2)) != FALSE;
}

void PmInputExpose(PmWindow *w, const RECTL &rcl)
{
    if (w)
        PmInvalidate(w, &rcl, false);
}

void PmInputGeometry(PmWindow *w, LONG x, LONG y, LONG cx, LONG cy)
{
    if (!w || !PmIsTopLevel(w))
        return;
    LONG cxOld = w->cx, cyOld = w->cy;
    w->x = x;
    w->y = y;
    if (cx == cxOld && cy == cyOld)
        return;
    w->cx = cx;
    w->cy = cy;
    for (PmWindow *c : w->children)
        PmBack()->SetGeometry(c);
    PmInvalidate(w, nullptr, false);
    PmSend(w, WM_SIZE, MPFROM2SHORT(cxOld, cyOld), MPFROM2SHORT(cx, cy));
}

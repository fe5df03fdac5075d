/*
 * accel.cpp - accelerator tables: a key that matches an entry of a frame's
 * table is turned into that entry's command before it is dispatched.
 */
#include "pmcore.h"

namespace {

constexpr USHORT kModifiers = AF_SHIFT | AF_CONTROL | AF_ALT;

USHORT ModifiersOf(USHORT fsKC)
{
    return (USHORT)(((fsKC & KC_SHIFT) ? AF_SHIFT : 0) | ((fsKC & KC_CTRL) ? AF_CONTROL : 0) |
                    ((fsKC & KC_ALT) ? AF_ALT : 0));
}

/* An entry matches when its key matches and the shift, control and alt
 * keys held are exactly those it names: the agent's table lists every
 * combination it means, in both letter cases. */
bool Matches(const ACCEL &a, USHORT fsKC, UCHAR uchScan, USHORT usChar, USHORT usVk)
{
    if ((a.fs & kModifiers) != ModifiersOf(fsKC))
        return false;
    if (a.fs & AF_VIRTUALKEY)
        return (fsKC & KC_VIRTUALKEY) && usVk == a.key;
    if (a.fs & AF_SCANCODE)
        return (fsKC & KC_SCANCODE) && uchScan == a.key;
    return (fsKC & KC_CHAR) && usChar == a.key;
}

}  // namespace

/*
 * PmTranslateAccel - the key's window and its ancestors are searched for a
 * frame with a table; the first matching entry, in stored order, turns the
 * message into WM_COMMAND (WM_SYSCOMMAND, WM_HELP for AF_SYSCOMMAND,
 * AF_HELP) addressed to that frame, with CMDSRC_ACCELERATOR.  Key releases
 * are never translated.
 */
bool PmTranslateAccel(QMSG *pqmsg)
{
    if (pqmsg->msg != WM_CHAR)
        return false;
    USHORT fsKC = SHORT1FROMMP(pqmsg->mp1);
    if (fsKC & KC_KEYUP)
        return false;
    UCHAR uchScan = CHAR4FROMMP(pqmsg->mp1);
    USHORT usChar = SHORT1FROMMP(pqmsg->mp2), usVk = SHORT2FROMMP(pqmsg->mp2);
    for (PmWindow *w = PmWin(pqmsg->hwnd); w && w->kind != PMK_DESKTOP; w = w->parent) {
        if (w->kind != PMK_FRAME || !w->pAccel || !w->pAccel->aAccel)
            continue;
        for (USHORT i = 0; i < w->pAccel->cAccel; i++) {
            const ACCEL &a = w->pAccel->aAccel[i];
            if (!Matches(a, fsKC, uchScan, usChar, usVk))
                continue;
            pqmsg->hwnd = w->hwnd;
            pqmsg->msg = (a.fs & AF_SYSCOMMAND) ? WM_SYSCOMMAND
                       : (a.fs & AF_HELP) ? WM_HELP : WM_COMMAND;
            pqmsg->mp1 = MPFROMSHORT(a.cmd);
            pqmsg->mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
            return true;
        }
    }
    return false;
}

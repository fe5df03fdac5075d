/*
 * dialog.cpp - dialogs from templates: WinLoadDlg, the default dialog
 * procedure (Escape gives DID_CANCEL, a command dismisses the dialog).
 *
 * Dialog units become pixels from the dialog's font as on PM: a unit across
 * is a quarter of the font's average character width, a unit up an eighth
 * of its character height.  The font is the dialog item's PP_FONTNAMESIZE,
 * else the system's default.
 */
#include "pmcore.h"

#include <algorithm>

namespace {

struct DlgUnits {
    LONG cxChar;
    LONG cyChar;
    LONG X(LONG du) const { return du * cxChar / 4; }
    LONG Y(LONG du) const { return du * cyChar / 8; }
};

DlgUnits UnitsOf(const RESDLGITEM &item)
{
    PmFontRequest want;
    if (!item.pszFontNameSize || !PmParseFontNameSize(item.pszFontNameSize, &want))
        PmParseFontNameSize(pszPmDefaultFont, &want);
    PmFont *f = PmBack()->OpenFont(want);
    return DlgUnits{std::max<LONG>(f->lAveCharWidth, 1),
                    std::max<LONG>(f->lAscent + f->lDescent, 1)};
}

/* Creates the children of parent from items[*pi] on, cChildren of them with
 * their own children after each; *pi ends past the last one used. */
bool CreateItems(PmWindow *parent, const RESDIALOG *tpl, USHORT cChildren, USHORT *pi,
                 const DlgUnits &du, HWND hwndDlg)
{
    for (USHORT k = 0; k < cChildren; k++) {
        if (*pi >= tpl->cItems)
            return false;
        const RESDLGITEM &item = tpl->aItems[(*pi)++];
        const PmClass *cls = PmFindClass(item.pszClass);
        if (!cls)
            return false;
        PmWindow *w = PmCreate(parent, cls, item.pszText, item.flStyle, du.X(item.x),
                               du.Y(item.y), du.X(item.cx), du.Y(item.cy), hwndDlg,
                               HWND_BOTTOM, item.id,
                               item.pszFontNameSize ? item.pszFontNameSize : "", nullptr,
                               [&](PmWindow *nw) { nw->flFrame = item.flCreateFlags; });
        if (!w || !CreateItems(w, tpl, item.cChildren, pi, du, hwndDlg))
            return false;
    }
    return true;
}

}  // namespace

/*
 * WinLoadDlg - the dialog of template idDlg from hmod as a child of
 * hwndParent, owned by hwndOwner, with pfnDlgProc as its procedure (NULL:
 * WinDefDlgProc).  The procedure gets WM_INITDLG with pCreateParams in mp2
 * before the dialog is shown (when its template says WS_VISIBLE).  The
 * focus is left where it is.  NULLHANDLE when the template is missing or
 * names a class that does not exist.
 */
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod,
                ULONG idDlg, PVOID pCreateParams)
{
    PmWindow *parent = PmWin(hwndParent);
    const RESDIALOG *tpl = (const RESDIALOG *)PmQueryResource(hmod, RT_DIALOG, (USHORT)idDlg);
    if (!parent)
        return NULLHANDLE;
    if (!tpl || tpl->cItems == 0 || !tpl->aItems)
        return NULLHANDLE;
    const RESDLGITEM &item = tpl->aItems[0];
    const PmClass *cls = PmFindClass(item.pszClass);
    if (!cls)
        return NULLHANDLE;
    DlgUnits du = UnitsOf(item);
    PmWindow *dlg = PmCreate(parent, cls, item.pszText, item.flStyle & ~WS_VISIBLE, du.X(item.x),
                             du.Y(item.y), du.X(item.cx), du.Y(item.cy), hwndOwner, HWND_TOP,
                             item.id, item.pszFontNameSize ? item.pszFontNameSize : "", nullptr,
                             [&](PmWindow *w) {
                                 w->flFrame = item.flCreateFlags;
                                 w->fDialog = true;
                             });
    if (!dlg)
        return NULLHANDLE;
    HWND hwndDlg = dlg->hwnd;
    USHORT i = 1;
    if (!CreateItems(dlg, tpl, item.cChildren, &i, du, hwndDlg)) {
        WinDestroyWindow(hwndDlg);
        return NULLHANDLE;
    }
    dlg->pfn = pfnDlgProc ? pfnDlgProc : WinDefDlgProc;
    PmSend(dlg, WM_INITDLG, MPVOID, MPFROMP(pCreateParams));
    if ((dlg = PmWin(hwndDlg)) != nullptr && (item.flStyle & WS_VISIBLE))
        PmSetPos(dlg, NULLHANDLE, 0, 0, 0, 0, SWP_SHOW);
    return PmWin(hwndDlg) ? hwndDlg : NULLHANDLE;
}

/* Hides the dialog and keeps usResult as its result; FALSE for a window that
 * is no dialog. */
static BOOL DismissDlg(HWND hwndDlg, ULONG usResult)
{
    PmWindow *dlg = PmWin(hwndDlg);
    if (!dlg || !dlg->fDialog)
        return FALSE;
    dlg->ulDlgResult = usResult;
    PmSetPos(dlg, NULLHANDLE, 0, 0, 0, 0, SWP_HIDE);
    return TRUE;
}

/* Moves the focus to the next (or previous) visible WS_TABSTOP child. */
static void TabFocus(PmWindow *dlg, bool fBack)
{
    std::vector<PmWindow *> stops;
    for (PmWindow *c : dlg->children)
        if ((c->flStyle & WS_TABSTOP) && c->fVisible)
            stops.push_back(c);
    if (stops.empty())
        return;
    auto it = std::find(stops.begin(), stops.end(), PmWin(Pm().hwndFocus));
    size_t n = stops.size(), i;
    if (it == stops.end())
        i = fBack ? n - 1 : 0;
    else
        i = (size_t)(it - stops.begin() + (fBack ? n - 1 : 1)) % n;
    PmSetFocus(stops[i]);
}

/*
 * WinDefDlgProc - a dialog's defaults: Escape posts WM_COMMAND DID_CANCEL to
 * the dialog, Tab moves among the tab stops, any WM_COMMAND dismisses the
 * dialog with the command as its result, and WM_CLOSE is a cancel.  The
 * rest is the frame's.
 */
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PmWindow *dlg = PmWin(hwndDlg);
    if (!dlg)
        return 0;
    switch (msg) {
    case WM_INITDLG:
        return MRFROMSHORT(FALSE);
    case WM_COMMAND:
        DismissDlg(hwndDlg, SHORT1FROMMP(mp1));
        return 0;
    case WM_CLOSE:
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return 0;
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1), vk = SHORT2FROMMP(mp2);
        if ((fs & KC_KEYUP) || !(fs & KC_VIRTUALKEY))
            return MRFROMSHORT(FALSE);
        if (vk == VK_ESC) {
            WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL),
                       MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            return MRFROMSHORT(TRUE);
        }
        if (vk == VK_TAB || vk == VK_BACKTAB) {
            TabFocus(dlg, vk == VK_BACKTAB);
            return MRFROMSHORT(TRUE);
        }
        return MRFROMSHORT(FALSE);
    }
    default:
        return PmFrameProc(hwndDlg, msg, mp1, mp2);
    }
}

/*
 * The Presentation Manager layer's own window behaviour on the null
 * backend: dialogs from templates, push buttons, the default dialog
 * procedure, messages posted from outside, fills and update regions, pixel
 * reads, standard windows and their resources.  The test program carries a
 * resource directory of its own.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pmgpi.h"
#include "pmnull.h"
#include "pmres.h"
#include "pmwin.h"

namespace {

/* Null backend fonts: p pixels give an average width of p / 2 and a height
 * of p.  "9.WarpSans" (the default) is 12 pixels, "12.Helv" 16. */
const RESDLGITEM aDlgDefault[] = {
    {WC_FRAME, "Test", 10, 2, 3, 100, 50, WS_VISIBLE, FCF_NOBYTEALIGN, nullptr, 2},
    {WC_BUTTON, "OK", 1, 10, 20, 40, 16, WS_VISIBLE | WS_TABSTOP, 0, nullptr, 0},
    {WC_BUTTON, "Cancel", 2, 60, 20, 40, 16, WS_VISIBLE | WS_TABSTOP, 0, nullptr, 0},
};
// The last field of the frame row counts the child rows that follow, here 1. Naming a font makes
// the unit size differ from aDlgDefault, whose null font means the default one.
const RESDLGITEM aDlgHelv[] = {
    {WC_FRAME, "Helv", 12, 2, 3, 100, 50, WS_VISIBLE, FCF_NOBYTEALIGN, "12.Helv", 1},
    {WC_BUTTON, "OK", 1, 10, 20, 40, 16, WS_VISIBLE, 0, nullptr, 0},
};
// The valid button comes before the unknown class, so loading fails only after part of the dialog
// could already exist. That order lets the test look for leftovers.
const RESDLGITEM aDlgBadClass[] = {
    {WC_FRAME, "Bad", 11, 0, 0, 100, 50, WS_VISIBLE, FCF_NOBYTEALIGN, nullptr, 2},
    {WC_BUTTON, "OK", 1, 10, 20, 40, 16, WS_VISIBLE, 0, nullptr, 0},
    {"NoSuchClass", "", 2, 10, 20, 40, 16, WS_VISIBLE, 0, nullptr, 0},
};
// The count takes in the frame row as well as the children, so it is one more than the child count
// in the template: 3 here for a frame and two buttons.
const RESDIALOG dlgDefault = {866, 3, aDlgDefault};
const RESDIALOG dlgHelv = {866, 2, aDlgHelv};
const RESDIALOG dlgBadClass = {866, 3, aDlgBadClass};
// A menu with no items is enough for a lookup by type and id to succeed, which is what the
// standard window test needs.
const RESMENU menuEmpty = {866, 0, nullptr};
// Ids are looked up together with the type: 300 exists as a menu but not as an icon or accelerator
// table. A new row also needs the count in resModule raised.
const RESENTRY aEntries[] = {
    {RT_DIALOG, 10, &dlgDefault},
    {RT_DIALOG, 11, &dlgBadClass},
    {RT_DIALOG, 12, &dlgHelv},
    {RT_MENU, 300, &menuEmpty},
};

/* What the host window got. */
struct Got {
    ULONG msg;
    ULONG mp1, mp2;
};
std::vector<Got> g_got;
// Tests change this between paints to tell a fresh paint from an older one, and SetUp puts the
// value back.
LONG g_paintColour = 0x112233;

// Records chosen messages before default handling, so a test sees them even when WinDefWindowProc
// would swallow them. Painting always fills the whole window in g_paintColour and leaves the
// clipping to the presentation space.
MRESULT EXPENTRY HostProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT) {
        RECTL rcl, all;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
        // Switches the space to RGB mode, so that g_paintColour is read as a colour value and not
        // as an index into the default table.
        GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
        // The fill uses the window rectangle and not rcl. If it used rcl, the invalidation test
        // would pass even with no clipping at all.
        WinQueryWindowRect(hwnd, &all);
        WinFillRect(hps, &all, g_paintColour);
        WinEndPaint(hps);
        return 0;
    }
    // Creation, size and erase messages are listed so that an empty g_got proves they were not
    // delivered. A message missing from this list would look the same as one that was refused.
    if (msg == WM_COMMAND || msg == WM_CLOSE || msg >= WM_USER || msg == WM_CREATE ||
        msg == WM_INITDLG || msg == WM_ERASEBACKGROUND || msg == WM_SIZE)
        g_got.push_back(Got{msg, ULONGFROMMP(mp1), ULONGFROMMP(mp2)});
    // Returning here keeps a close from reaching the default procedure, which would post WM_QUIT
    // and end the loop early.
    if (msg == WM_CLOSE)
        return 0;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Gives each test a fresh null backend, a message queue and one visible host window of 300 by 200.
// Tests queue their input first, call Loop once to play it, then check the results.
class Layer : public ::testing::Test {
protected:
    void SetUp() override
    {
        PmNullInstall();
        hab = WinInitialize(0);
        ASSERT_NE(hab, NULLHANDLE);
        ASSERT_NE(WinCreateMsgQueue(hab, 0), NULLHANDLE);
        ASSERT_TRUE(WinRegisterClass(hab, "Host", HostProc, 0, 0));
        host = WinCreateWindow(HWND_DESKTOP, "Host", "host", WS_VISIBLE, 10, 10, 300, 200,
                               NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
        ASSERT_NE(host, NULLHANDLE);
        // Creating the host can itself record messages such as WM_CREATE, so the list is emptied
        // last and tests start counting from zero.
        g_got.clear();
        g_paintColour = 0x112233;
    }

    void TearDown() override { WinTerminate(hab); }

    /* Runs the loop until the script is used up. */
    void Loop()
    {
        QMSG q;
        // WinGetMsg gives FALSE at the end of the script, so everything a test wants played must
        // be queued before the call. Loop can be run again after more has been queued.
        while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &q);
    }

    static SWP Pos(HWND hwnd)
    {
        // Zeroed first, so that a failed query yields zeros and not stack contents.
        SWP swp{};
        WinQueryWindowPos(hwnd, &swp);
        return swp;
    }

    HAB hab = NULLHANDLE;
    HWND host = NULLHANDLE;
};

}  // namespace

// Stands outside the unnamed namespace and is declared extern "C" to have external linkage, which
// a plain const would lack. The tests reach it by passing NULLHANDLE as the module.
extern "C" const RESDIRECTORY resModule = {4, aEntries};

namespace {

/* ---- Dialogs ------------------------------------------------------------- */

TEST_F(Layer, DialogUnitsComeFromTheDialogsFont)
{
    struct Case {
        ULONG id;
        // The initialisers follow the member order of SWP: fl, cy, cx, y, x. For dialog 10 the
        // template's 2, 3, 100, 50 becomes x = 2*6/4 = 3, y = 3*12/8 = 4 (4.5 rounded down), cx =
        // 150 and cy = 75.
        SWP dlg, button;            /* x, y, cx, cy in pixels */
    } cases[] = {
        /* 12 pixels: a unit is 6/4 across, 12/8 up. */
        {10, {0, 75, 150, 4, 3, 0, 0, 0, 0}, {0, 24, 60, 30, 15, 0, 0, 0, 0}},
        /* 16 pixels: 8/4 across, 16/8 up. */
        {12, {0, 100, 200, 6, 4, 0, 0, 0, 0}, {0, 32, 80, 40, 20, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // No dialog procedure and no module are given, so the default procedure and the program's
        // own resources are used. The host serves as both parent and owner.
        HWND dlg = WinLoadDlg(host, host, nullptr, NULLHANDLE, c.id, nullptr);
        ASSERT_NE(dlg, NULLHANDLE);
        SWP d = Pos(dlg), b = Pos(WinWindowFromID(dlg, 1));
        EXPECT_EQ(d.x, c.dlg.x);
        EXPECT_EQ(d.y, c.dlg.y);
        EXPECT_EQ(d.cx, c.dlg.cx);
        EXPECT_EQ(d.cy, c.dlg.cy);
        EXPECT_EQ(b.x, c.button.x);
        EXPECT_EQ(b.y, c.button.y);
        EXPECT_EQ(b.cx, c.button.cx);
        EXPECT_EQ(b.cy, c.button.cy);
        EXPECT_TRUE(WinIsWindowVisible(dlg));
        WinDestroyWindow(dlg);
    }
}

TEST_F(Layer, DialogWithAMissingTemplateOrClassIsNotLoaded)
{
    // Id 99 has no entry at all, while id 11 is found but holds a class that was never registered.
    EXPECT_EQ(WinLoadDlg(host, host, nullptr, NULLHANDLE, 99, nullptr), NULLHANDLE);
    EXPECT_EQ(WinLoadDlg(host, host, nullptr, NULLHANDLE, 11, nullptr), NULLHANDLE);
    // The host has no children of its own, so any window on top here would be a remnant of the
    // failed load.
    EXPECT_EQ(WinQueryWindow(host, QW_TOP), NULLHANDLE) << "a half-made dialog was left";
}

TEST_F(Layer, DefaultDialogProcedureDismissesOnEscape)
{
    HWND dlg = WinLoadDlg(host, host, nullptr, NULLHANDLE, 10, nullptr);
    ASSERT_NE(dlg, NULLHANDLE);
    // Key input goes to the window with the focus, so a button of the dialog must have it before
    // Escape is queued.
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, 1));
    PmNullQueueKey(KC_VIRTUALKEY | KC_CHAR, 0x1B, VK_ESC);
    Loop();
    // Dismissing a dialog hides it, so visibility is what gets checked.
    EXPECT_FALSE(WinIsWindowVisible(dlg));
}

TEST_F(Layer, TabMovesTheFocusAmongTheTabStops)
{
    HWND dlg = WinLoadDlg(host, host, nullptr, NULLHANDLE, 10, nullptr);
    HWND ok = WinWindowFromID(dlg, 1), cancel = WinWindowFromID(dlg, 2);
    WinSetFocus(HWND_DESKTOP, ok);
    std::vector<HWND> seen;
    for (int k = 0; k < 3; k++) {
        PmNullQueueKey(KC_VIRTUALKEY | KC_CHAR, 0x09, VK_TAB);
        // Queued after each key, so the focus is read once that Tab has been handled. With two tab
        // stops the third Tab shows the wrap: Cancel, OK, Cancel.
        PmNullQueueCall([&] { seen.push_back(WinQueryFocus(HWND_DESKTOP)); });
    }
    Loop();
    EXPECT_EQ(seen, (std::vector<HWND>{cancel, ok, cancel}));
}

/* ---- Push buttons ------------------------------------------------------------- */

TEST_F(Layer, ButtonCommandsOnlyOnReleaseOverIt)
{
    struct Step {
        ULONG msg;
        // The button is 60 by 20, so x = 70 is outside and (59, 19) is the last pixel inside at
        // the upper right.
        LONG x, y;                  /* in the button; (-20, 5) lies outside */
        bool hilite;                /* drawn pressed afterwards */
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        size_t commands;
    } cases[] = {
        {"click", {{WM_BUTTON1DOWN, 5, 5, true}, {WM_BUTTON1UP, 5, 5, false}}, 1},
        {"drag away", {{WM_BUTTON1DOWN, 5, 5, true}, {WM_MOUSEMOVE, -20, 5, false},
                       {WM_BUTTON1UP, -20, 5, false}}, 0},
        {"drag away and back", {{WM_BUTTON1DOWN, 5, 5, true}, {WM_MOUSEMOVE, 70, 5, false},
                                {WM_MOUSEMOVE, 59, 19, true}, {WM_BUTTON1UP, 59, 19, false}}, 1},
        {"release without press", {{WM_MOUSEMOVE, 5, 5, false}, {WM_BUTTON1UP, 5, 5, false}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_got.clear();
        // The host is made owner too, because a button sends its command to its owner. Id 7 comes
        // back as mp1 of that command.
        HWND b = WinCreateWindow(host, WC_BUTTON, "OK", WS_VISIBLE, 10, 10, 60, 20, host, HWND_TOP,
                                 7, nullptr, nullptr);
        std::vector<bool> hilites;
        for (const Step &s : c.steps) {
            PmNullQueueMouse(b, s.msg, s.x, s.y);
            // Asks for the state right after its own mouse step, giving one entry in hilites for
            // each step. The index k below relies on that pairing.
            PmNullQueueCall([&] { hilites.push_back(WinSendMsg(b, BM_QUERYHILITE, 0, 0) != 0); });
        }
        Loop();
        for (size_t k = 0; k < c.steps.size(); k++)
            EXPECT_EQ(hilites[k], c.steps[k].hilite) << "after step " << k;
        size_t n = 0;
        for (const Got &g : g_got)
            if (g.msg == WM_COMMAND) {
                n++;
                EXPECT_EQ(g.mp1, 7u);
                // The low word holds the source and the high word says whether a pointing device
                // was used. The shift binds tighter than the or, so TRUE lands in the upper half.
                EXPECT_EQ(g.mp2, (ULONG)CMDSRC_PUSHBUTTON | (ULONG)TRUE << 16);
            }
        EXPECT_EQ(n, c.commands);
        // Checked in every case, since a button that kept the capture after release would go on
        // taking mouse input meant for other windows.
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
        WinDestroyWindow(b);
    }
}

TEST_F(Layer, SpaceBarPressesTheFocusedButton)
{
    HWND b = WinCreateWindow(host, WC_BUTTON, "OK", WS_VISIBLE, 10, 10, 60, 20, host, HWND_TOP, 7,
                             nullptr, nullptr);
    WinSetFocus(HWND_DESKTOP, b);
    bool down = false;
    PmNullQueueKey(KC_VIRTUALKEY | KC_CHAR, ' ', VK_SPACE);
    // Sits between key down and key up, the only time when the button should be drawn pressed.
    PmNullQueueCall([&] { down = WinSendMsg(b, BM_QUERYHILITE, 0, 0) != 0; });
    PmNullQueueKey(KC_VIRTUALKEY | KC_CHAR | KC_KEYUP, ' ', VK_SPACE);
    Loop();
    EXPECT_TRUE(down);
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].msg, (ULONG)WM_COMMAND);
    // Unlike the mouse click, the high word is 0 here, because the command came from the keyboard.
    EXPECT_EQ(g_got[0].mp2, (ULONG)CMDSRC_PUSHBUTTON);
}

/* ---- Messages from other programs --------------------------------------------- */

TEST_F(Layer, PostsFromOutsideCarryOnlyPlainValues)
{
    struct Case {
        ULONG msg;
        // Whether the message should reach HostProc. The refused ones are all in its recording
        // list, so silence means they never arrived.
        bool taken;
    } cases[] = {
        {WM_USER + 1, true}, {WM_USER + 0x100, true}, {WM_COMMAND, true}, {WM_CLOSE, true},
        {WM_CREATE, false}, {WM_INITDLG, false}, {WM_ERASEBACKGROUND, false}, {WM_SIZE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.msg);
        g_got.clear();
        // The two parameters differ, so a swap between them would show in the checks.
        PmNullQueuePost(host, c.msg, 0x41414141, 0x42424242);
        Loop();
        if (c.taken) {
            ASSERT_EQ(g_got.size(), 1u);
            EXPECT_EQ(g_got[0].msg, c.msg);
            EXPECT_EQ(g_got[0].mp1, 0x41414141u);
            EXPECT_EQ(g_got[0].mp2, 0x42424242u);
        } else {
            EXPECT_TRUE(g_got.empty());
        }
    }
}

/* ---- Painting ------------------------------------------------------------------- */

TEST_F(Layer, FillIncludesLeftAndBottomEdgesOnly)
{
    HPS hps = WinGetPS(host);
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    // In the order left, bottom, right, top. Right and top are excluded, so x runs from 2 to 4 and
    // y from 3 to 6, 12 pixels in all.
    RECTL r{2, 3, 5, 7};
    WinFillRect(hps, &r, 0xABCDEF);
    WinReleasePS(hps);
    // The scan goes beyond the rectangle on every side, which catches a fill that is one pixel too
    // large as well as one too small.
    for (LONG y = 1; y <= 8; y++)
        for (LONG x = 0; x <= 6; x++) {
            bool in = x >= 2 && x < 5 && y >= 3 && y < 7;
            EXPECT_EQ(PmNullPixel(host, x, y) == 0xABCDEF, in) << x << "," << y;
        }
}

TEST_F(Layer, PaintDrawsOnlyWithinWhatWasInvalidated)
{
    Loop();                                         /* the first, whole paint */
    EXPECT_EQ(PmNullPixel(host, 150, 150), 0x112233u);
    g_paintColour = 0x445566;
    // Covers x 0 to 39 and y 0 to 29. HostProc repaints the entire window, so the old colour at x
    // = 40 and at y = 30 can survive only through clipping.
    RECTL r{0, 0, 40, 30};
    WinInvalidateRect(host, &r, FALSE);
    Loop();
    EXPECT_EQ(PmNullPixel(host, 0, 0), 0x445566u);
    EXPECT_EQ(PmNullPixel(host, 39, 29), 0x445566u);
    EXPECT_EQ(PmNullPixel(host, 40, 29), 0x112233u);
    EXPECT_EQ(PmNullPixel(host, 39, 30), 0x112233u);
}

TEST_F(Layer, ScreenReadsInIndexAndRgbModes)
{
    PmNullSetScreen(100, 50, [](LONG x, LONG) { return x < 50 ? 0xFE0101 : 0x0000F0; });
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    // The screen is 100 wide, so x = 100 is the first column past it, and y = -1 is just under the
    // lowest row.
    POINTL left{10, 10}, right{60, 10}, off{100, 10}, below{10, -1};
    EXPECT_EQ(GpiQueryPel(hps, &left), CLR_RED);        /* the nearest default colour */
    EXPECT_EQ(GpiQueryPel(hps, &right), CLR_BLUE);
    EXPECT_EQ(GpiQueryPel(hps, &off), GPI_ALTERROR);
    // The same space and points are read again in RGB mode, where the exact pixel value comes back
    // in place of the nearest index.
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    EXPECT_EQ(GpiQueryPel(hps, &left), 0xFE0101);
    EXPECT_EQ(GpiQueryPel(hps, &right), 0x0000F0);
    EXPECT_EQ(GpiQueryPel(hps, &off), GPI_ALTERROR);
    EXPECT_EQ(GpiQueryPel(hps, &below), GPI_ALTERROR);
    WinReleasePS(hps);
}

/* ---- Standard windows ------------------------------------------------------------- */

TEST_F(Layer, StandardWindowNeedsTheResourcesItsFlagsName)
{
    struct Case {
        ULONG fl;
        ULONG id;
        bool made;
    } cases[] = {
        {FCF_TITLEBAR | FCF_MENU, 300, true},
        {FCF_TITLEBAR | FCF_MENU, 301, false},
        {FCF_TITLEBAR | FCF_ICON, 300, false},
        {FCF_TITLEBAR | FCF_ACCELTABLE, 300, false},
        {FCF_TITLEBAR, 301, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fl << " " << std::dec << c.id);
        // The call takes the flags by pointer, so it gets a copy and the case table stays const.
        ULONG fl = c.fl;
        // Starts at a value that is not NULLHANDLE, so the check after a failed creation proves
        // that the call cleared it.
        HWND client = 1;
        HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "Host", "t", 0, NULLHANDLE, c.id,
                                        &client);
        EXPECT_EQ(frame != NULLHANDLE, c.made);
        if (frame) {
            EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
            // The style passed was 0, without WS_VISIBLE, so the frame has to be shown separately.
            EXPECT_FALSE(WinIsWindowVisible(frame));
            WinDestroyWindow(frame);
            EXPECT_FALSE(WinIsWindow(hab, client));
        } else {
            EXPECT_EQ(client, NULLHANDLE);
        }
    }
}

}  // namespace

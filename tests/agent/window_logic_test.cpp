/*
 * The agent's start-up and window logic on the null backend: the whole
 * program runs (AgentMain), with input from a script and checks made from
 * inside its message loop.  No display is needed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "doscalls.h"
#include "pmnull.h"
#include "pmwin.h"
#include "resources/resource.h"
#include "support.h"
#include "window.h"

using namespace karvex_test;

namespace {

/* Every WM_COMMAND a subclassed window got, in order. */
std::vector<USHORT> g_clientCommands, g_dialogCommands;
// The procedures the spies replaced. They are set when the call queued by QueueSpies runs, and
// each spy passes its messages on through them.
PFNWP g_pfnClient, g_pfnDialog;

// Notes the command id and then forwards everything, so the client behaves as it does without the
// spy.
MRESULT EXPENTRY ClientSpy(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND)
        g_clientCommands.push_back(SHORT1FROMMP(mp1));
    return g_pfnClient(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY DialogSpy(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND)
        g_dialogCommands.push_back(SHORT1FROMMP(mp1));
    return g_pfnDialog(hwnd, msg, mp1, mp2);
}

// Prepares a temporary drive C and a null backend, then each test queues its script and calls
// AgentMain. The windows belong to that run, so their state is read by calls queued into its loop
// and checked afterwards.
class AgentWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Matches the HOME set below: C: is mapped to the temporary root, so C:\HOME is this HOME
        // directory.
        drive.Mkdir("HOME/OS2KARVEX");
        setenv("OS2_DRIVE_C", drive.Root().c_str(), 1);
        setenv("OS2_BOOT_DRIVE", "C", 1);
        setenv("HOME", "C:\\HOME", 1);
        Install(1, 1, 20);
        g_clientCommands.clear();
        g_dialogCommands.clear();
    }

    static void Install(LONG cxBorder, LONG cyBorder, LONG cyTitle)
    {
        // Comes before the system values and before any queued input. Tests that run AgentMain
        // several times call Install again ahead of each run.
        PmNullInstall();
        PmNullSetSysValue(SV_CXBORDER, cxBorder);
        PmNullSetSysValue(SV_CYBORDER, cyBorder);
        PmNullSetSysValue(SV_CYTITLEBAR, cyTitle);
    }

    /* Subclasses client and dialog with the spies, from inside the loop. */
    static void QueueSpies()
    {
        // The client and dialog handles are valid only once AgentMain has created the windows, so
        // subclassing waits for a call made inside the loop.
        PmNullQueueCall([] {
            g_pfnClient = WinSubclassWindow(hwndClient, ClientSpy);
            g_pfnDialog = WinSubclassWindow(hwndDlg, DialogSpy);
        });
    }

    /* Everything queued now, paints left out (all windows made valid first). */
    static std::vector<QMSG> Drain()
    {
        // A window with an update region keeps producing WM_PAINT even when the message is
        // removed. Without this step the loop below might never run dry.
        WinValidateRect(hwndFrame, NULL, TRUE);
        std::vector<QMSG> out;
        QMSG q;
        while (WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE))
            out.push_back(q);
        return out;
    }

    static SWP Pos(HWND hwnd)
    {
        SWP swp{};
        WinQueryWindowPos(hwnd, &swp);
        return swp;
    }

    // The test framework builds a new fixture for each test, so each one starts with its own tree.
    TempTree drive;
};

/* ---- Start-up ------------------------------------------------------------- */

TEST_F(AgentWindow, FrameIsSizedFromTheSystemValuesToA474By154Client)
{
    /* From the thin-border and title bar values; the layer lays the client
     * out with the same values, so it is 474 by 154 whatever they are. */
    struct Case {
        // The frame is the client plus a border on each side, plus the title bar in height. For 4,
        // 3, 30 that gives 474 + 2*4 = 482 across and 154 + 2*3 + 30 = 190 up.
        LONG cxBorder, cyBorder, cyTitle, cxFrame, cyFrame;
    } cases[] = {
        {1, 1, 20, 476, 176},
        {0, 0, 0, 474, 154},
        {4, 3, 30, 482, 190},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cxBorder << "," << c.cyBorder << "," << c.cyTitle);
        Install(c.cxBorder, c.cyBorder, c.cyTitle);
        SWP frame{}, client{}, dlg{};
        char title[64] = "";
        // Nothing here closes the window. The loop ends when the script is used up, and AgentMain
        // then returns 0.
        PmNullQueueCall([&] {
            frame = Pos(hwndFrame);
            client = Pos(hwndClient);
            dlg = Pos(hwndDlg);
            WinQueryWindowText(hwndFrame, sizeof title, title);
        });
        EXPECT_EQ(AgentMain(), 0);
        EXPECT_EQ(frame.x, 100);
        EXPECT_EQ(frame.y, 100);
        EXPECT_EQ(frame.cx, c.cxFrame);
        EXPECT_EQ(frame.cy, c.cyFrame);
        EXPECT_TRUE(frame.fl & SWP_SHOW);
        EXPECT_EQ(client.x, c.cxBorder);
        // The origin is at the lower left and the title bar lies on top, so only the border height
        // shifts the client up.
        EXPECT_EQ(client.y, c.cyBorder);
        EXPECT_EQ(client.cx, 474);
        EXPECT_EQ(client.cy, 154);
        /* The first WM_SIZE of the client moved the dialog over all of it. */
        EXPECT_EQ(dlg.x, 0);
        EXPECT_EQ(dlg.y, 0);
        EXPECT_EQ(dlg.cx, 474);
        EXPECT_EQ(dlg.cy, 154);
        EXPECT_STREQ(title, "OS/2 Karvex: Agent");
        EXPECT_EQ(PmNullActivated(), hwndFrame);
    }
}

TEST_F(AgentWindow, WindowableTextModeProcessBecomesPresentationManager)
{
    struct Case {
        ULONG before, after;
    } cases[] = {
        {PT_WINDOWABLEVIO, PT_PM},
        {PT_FULLSCREEN, PT_FULLSCREEN},
        {PT_PM, PT_PM},
        {PT_DETACHED, PT_DETACHED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        PTIB ptib;
        PPIB ppib;
        ASSERT_EQ(DosGetInfoBlocks(&ptib, &ppib), 0u);
        // Written before each run, because the process type is shared by all cases and a run may
        // have changed it. The same block is read again after AgentMain returns.
        ppib->pib_ultype = c.before;
        Install(1, 1, 20);
        EXPECT_EQ(AgentMain(), 0);
        EXPECT_EQ(ppib->pib_ultype, c.after);
    }
}

/* ---- MyWindowProc ----------------------------------------------------------- */

TEST_F(AgentWindow, OnlyF3sCommandActsOnTheClient)
{
    struct Case {
        USHORT cmd;
        bool closes;
    } cases[] = {{IDM_CMD_A, false}, {IDM_CMD_B, false}, {IDM_CMD_C, false}, {IDM_EXIT, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd);
        Install(1, 1, 20);
        std::vector<QMSG> after, afterClose;
        // Starts at 1, so the 0 checked later must be the answer of the window procedure.
        MRESULT mr = (MRESULT)1;
        bool dialogShown = false;
        PmNullQueueCall([&] {
            // Empties the queue of start-up messages, so that what Drain finds next was caused by
            // the command alone.
            Drain();
            mr = WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(c.cmd),
                            MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
            after = Drain();
            // Drain has taken the messages off the queue, so they must be dispatched by hand for
            // WM_CLOSE to take effect. The WM_QUIT that follows is drained too, so it doesn't stop
            // this loop.
            for (QMSG &q : after)
                WinDispatchMsg(hab, &q);
            afterClose = Drain();
            dialogShown = WinIsWindowVisible(hwndDlg);
        });
        EXPECT_EQ(AgentMain(), 0);
        EXPECT_EQ(mr, (MRESULT)0);
        EXPECT_TRUE(dialogShown);
        if (c.closes) {
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(after[0].msg, (ULONG)WM_CLOSE);
            EXPECT_EQ(after[0].hwnd, hwndClient);
            /* WM_CLOSE in turn posts WM_QUIT, which ends the loop. */
            ASSERT_EQ(afterClose.size(), 1u);
            EXPECT_EQ(afterClose[0].msg, (ULONG)WM_QUIT);
        } else {
            EXPECT_TRUE(after.empty());
        }
    }
}

TEST_F(AgentWindow, SizeMovesTheDialogToTheClientsCornerAndSize)
{
    SWP dlg{}, button{};
    MRESULT mr = (MRESULT)1;
    PmNullQueueCall([&] {
        SWP before = Pos(WinWindowFromID(hwndDlg, IDB_COLLECT));
        // The old size goes in mp1 and the new one in mp2. Only the message is sent and the client
        // really stays 474 by 154, so a dialog of 300 by 120 shows that the size came from mp2.
        mr = WinSendMsg(hwndClient, WM_SIZE, MPFROM2SHORT(474, 154), MPFROM2SHORT(300, 120));
        dlg = Pos(hwndDlg);
        button = Pos(WinWindowFromID(hwndDlg, IDB_COLLECT));
        /* PM keeps children at their place from the lower left. */
        EXPECT_EQ(button.x, before.x);
        EXPECT_EQ(button.y, before.y);
    });
    EXPECT_EQ(AgentMain(), 0);
    EXPECT_EQ(mr, (MRESULT)0);
    EXPECT_EQ(dlg.x, 0);
    EXPECT_EQ(dlg.y, 0);
    EXPECT_EQ(dlg.cx, 300);
    EXPECT_EQ(dlg.cy, 120);
}

TEST_F(AgentWindow, RefreshRequestInvalidatesTheWholeClientOnly)
{
    RECTL client{}, dlg{}, button{};
    // Each flag starts opposite to the result expected, so a call that never ran would fail the
    // test.
    BOOL fClient = FALSE, fDlg = TRUE, fButton = TRUE;
    PmNullQueueCall([&] {
        // Also validates every window, so any update region found afterwards comes from the
        // request.
        Drain();
        WinSendMsg(hwndClient, WM_USER + 1, MPVOID, MPVOID);
        fClient = WinQueryUpdateRect(hwndClient, &client);
        fDlg = WinQueryUpdateRect(hwndDlg, &dlg);
        fButton = WinQueryUpdateRect(WinWindowFromID(hwndDlg, IDB_COLLECT), &button);
    });
    EXPECT_EQ(AgentMain(), 0);
    EXPECT_TRUE(fClient);
    EXPECT_EQ(client.xLeft, 0);
    EXPECT_EQ(client.yBottom, 0);
    // Right and top are exclusive bounds, so 474 and 154 stand for the full client.
    EXPECT_EQ(client.xRight, 474);
    EXPECT_EQ(client.yTop, 154);
    EXPECT_FALSE(fDlg);
    EXPECT_FALSE(fButton);
}

TEST_F(AgentWindow, FrameDoesNotEraseTheClient)
{
    MRESULT mr = (MRESULT)1;
    PmNullQueueCall([&] {
        RECTL rcl{0, 0, 10, 10};
        // A reply of 0 tells the sender not to fill the background. The rectangle may live on the
        // stack because WinSendMsg returns only after the message has been handled.
        mr = WinSendMsg(hwndClient, WM_ERASEBACKGROUND, MPVOID, MPFROMP(&rcl));
    });
    EXPECT_EQ(AgentMain(), 0);
    EXPECT_EQ(mr, (MRESULT)0);
}

/* ---- ParamsDlgProc ------------------------------------------------------------- */

TEST_F(AgentWindow, DialogSwallowsEveryCommandButCollectInfo)
{
    // The default dialog procedure would dismiss the dialog on a command, so these ids show that
    // the dialog's own procedure keeps them from it. 999 stands for an id with no meaning here.
    for (USHORT cmd : {(USHORT)DID_OK, (USHORT)DID_CANCEL, (USHORT)IDM_EXIT, (USHORT)999}) {
        SCOPED_TRACE(cmd);
        Install(1, 1, 20);
        MRESULT mr = (MRESULT)1;
        std::vector<QMSG> after;
        bool shown = false;
        PmNullQueueCall([&] {
            Drain();
            mr = WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(cmd), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            after = Drain();
            shown = WinIsWindowVisible(hwndDlg);
        });
        EXPECT_EQ(AgentMain(), 0);
        EXPECT_EQ(mr, (MRESULT)0);
        // Not even IDM_EXIT is passed on to the client, since nothing was posted.
        EXPECT_TRUE(after.empty());
        EXPECT_TRUE(shown) << "the dialog was dismissed";
    }
}

/* ---- Keys ---------------------------------------------------------------------- */

TEST_F(AgentWindow, AcceleratorTableGivesTheCommandsAndF3Closes)
{
    /* Keys as the layer reports them: KC_CHAR with the character typed
     * (upper case with Shift or Caps Lock), the modifiers held. */
    struct Key {
        USHORT fs;
        USHORT ch;
        USHORT vk;
    };
    // Both letter cases are tried with and without Shift, because Caps Lock can turn either
    // combination into either case.
    const USHORT C = KC_CHAR | KC_CTRL, CS = KC_CHAR | KC_CTRL | KC_SHIFT;
    const Key keys[] = {
        /* No entry: plain letters, Alt, Ctrl with another letter, F2. */
        {KC_CHAR, 'a', 0}, {KC_CHAR | KC_SHIFT, 'A', 0}, {KC_CHAR | KC_ALT, 'a', 0},
        {C, 'd', 0}, {KC_VIRTUALKEY, 0, VK_F2}, {KC_VIRTUALKEY | KC_CTRL, 0, VK_F3},
        /* The twelve letter entries, then F3. */
        {C, 'a', 0}, {C, 'b', 0}, {C, 'c', 0}, {C, 'A', 0}, {C, 'B', 0}, {C, 'C', 0},
        {CS, 'a', 0}, {CS, 'b', 0}, {CS, 'c', 0}, {CS, 'A', 0}, {CS, 'B', 0}, {CS, 'C', 0},
        {KC_VIRTUALKEY, 0, VK_F3},
    };
    // Queued before the keys, so the spies are in place when the first command comes.
    QueueSpies();
    for (const Key &k : keys)
        PmNullQueueKey(k.fs, k.ch, k.vk);
    bool ranOn = false;
    PmNullQueueCall([&] { ranOn = true; });
    EXPECT_EQ(AgentMain(), 0);
    // The six keys without an entry add nothing. The twelve letter keys give 258, 259, 260 four
    // times over, and F3 gives 261 last.
    EXPECT_EQ(g_clientCommands,
              (std::vector<USHORT>{258, 259, 260, 258, 259, 260, 258, 259, 260, 258, 259, 260, 261}));
    // F3 leads through WM_CLOSE to WM_QUIT, so the loop must end before it gets to the call queued
    // after the key.
    EXPECT_FALSE(ranOn) << "F3 did not end the message loop";
}

TEST_F(AgentWindow, EscapeInTheDialogGivesCancelAndTheDialogStays)
{
    bool shown = false;
    QueueSpies();
    // Puts the focus inside the dialog, so that Escape goes through dialog key handling and F3 has
    // to find its way out to the frame.
    PmNullQueueCall([] { WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDlg, IDB_COLLECT)); });
    PmNullQueueKey(KC_VIRTUALKEY | KC_CHAR, 0x1B, VK_ESC);
    // The release is played as well, to show that one press of Escape gives a single DID_CANCEL.
    PmNullQueueKey(KC_VIRTUALKEY | KC_CHAR | KC_KEYUP, 0x1B, VK_ESC);
    PmNullQueueCall([&] { shown = WinIsWindowVisible(hwndDlg); });
    /* F3 still reaches the frame's table from inside the dialog. */
    PmNullQueueKey(KC_VIRTUALKEY, 0, VK_F3);
    PmNullQueueCall([] { ADD_FAILURE() << "F3 from the dialog did not close"; });
    EXPECT_EQ(AgentMain(), 0);
    EXPECT_EQ(g_dialogCommands, (std::vector<USHORT>{DID_CANCEL}));
    EXPECT_TRUE(shown);
    EXPECT_EQ(g_clientCommands, (std::vector<USHORT>{IDM_EXIT}));
}

TEST_F(AgentWindow, WindowManagersCloseEndsTheLoop)
{
    PmNullQueueClose(NULLHANDLE);
    // AgentMain also returns 0 when the script simply runs out. Only this call, which must not be
    // reached, tells a working close from one that was ignored.
    PmNullQueueCall([] { ADD_FAILURE() << "Close did not end the loop"; });
    EXPECT_EQ(AgentMain(), 0);
}

}  // namespace

/*
 * The agent on a real X server (a private Xvfb per test): its window, the
 * button, the keys, Close, the icon, and the pixel probe read back from the
 * screen.  Everything is driven from outside as a user would: xdotool for
 * the pointer and keys, pmpost for the refresh request.
 */
#include <gtest/gtest.h>

#include <memory>

#include "resources/resource.h"
#include "support.h"
#include "window_xsupport.h"

#include <X11/Xft/Xft.h>

using namespace karvex_test;

namespace {

constexpr int kScreenCy = 768;
constexpr int kClientCx = 474, kClientCy = 154;
const char *const kTitle = "OS/2 Karvex: Agent";

class AgentOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
        dpy = x.Dpy();
        tree.Write("c/CONFIG.SYS", "BUFFERS=90\r\n");
        tree.Write("c/OS2/DLL/PMWIN.DLL", std::string(3000, 'w'));
        tree.Write("c/OS2/SYSTEM/README", "sys\r\n");
        tree.Mkdir("c/HOME");
    }

    void TearDown() override
    {
        if (agent && agent->Running())
            ADD_FAILURE() << "the agent was still running at the end";
    }

    /* Starts the agent on a small drive C: and waits until its window is
     * shown and painted once. */
    void StartAgent()
    {
        agent = std::make_unique<BackgroundRun>(
            std::vector<std::string>{BinPath("karvex-agent")},
            std::vector<std::string>{"DISPLAY=" + x.Name(), "OS2_DRIVE_C=" + tree.Path("c"),
                                     "OS2_BOOT_DRIVE=C", "HOME=C:\\HOME"},
            tree.Path("c"));
        frame = FindWindowByName(dpy, kTitle);
        ASSERT_NE(frame, 0u) << "no window titled " << kTitle << "\n" << agent->Err();
        for (Window c : Children(dpy, frame))
            if (CardinalProperty(dpy, c, "_OS2PM_WINDOW_ID", "CARDINAL") == std::vector<long>{0x8008})
                client = c;
        ASSERT_NE(client, 0u) << "the frame has no client window";
        button = FindWindowByName(dpy, "Collect info");
        ASSERT_NE(button, 0u);
        ASSERT_TRUE(WaitUntil([&] { return ClientPixel(400, 10) == 0xCCCCCC; }, 10000))
            << "the client was never painted";
    }

    /* A pixel of the client at PM coordinates (origin lower left). */
    unsigned ClientPixel(int x, int y)
    {
        int cx, cy;
        std::vector<unsigned> px = ReadPixels(dpy, client, &cx, &cy);
        if (px.empty() || x >= cx || y >= cy)
            return 0xFF000000u;
        return px[(size_t)(cy - 1 - y) * (size_t)cx + (size_t)x];
    }

    int Tool(std::vector<std::string> argv)
    {
        return RunOnDisplay(x.Name(), argv);
    }

    int Post(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv{BinPath("pmpost")};
        argv.insert(argv.end(), args.begin(), args.end());
        return Tool(argv);
    }

    /* F3 over the window, then the exit status. */
    int PressF3()
    {
        Tool({"xdotool", "mousemove", "--window", std::to_string(frame), "300", "20"});
        Tool({"xdotool", "key", "F3"});
        return agent->Wait(10000);
    }

    XServer x;
    Display *dpy = nullptr;
    TempTree tree;
    std::unique_ptr<BackgroundRun> agent;
    Window frame = 0, client = 0, button = 0;
};

/* ---- The window ----------------------------------------------------------- */

TEST_F(AgentOnX, FrameIsTitledAndItsClientIs474By154At100100)
{
    StartAgent();
    EXPECT_EQ(TextProperty(dpy, frame, "WM_NAME"), kTitle);
    EXPECT_EQ(TextProperty(dpy, frame, "_NET_WM_NAME"), kTitle);

    /* xwininfo's view: the client, the frame's child, is 474x154 at its origin. */
    std::string tree;
    ASSERT_EQ(RunOnDisplay(x.Name(), {"xwininfo", "-tree", "-id", std::to_string(frame)}, &tree), 0);
    char want[64];
    snprintf(want, sizeof want, "0x%lx ", (unsigned long)client);
    size_t at = tree.find(want);
    ASSERT_NE(at, std::string::npos) << tree;
    std::string line = tree.substr(at, tree.find('\n', at) - at);
    int cx = 0, cy = 0, x0 = -1, y0 = -1;
    size_t geo = line.find("  ", line.find("):"));
    ASSERT_NE(geo, std::string::npos) << line;
    ASSERT_EQ(sscanf(line.c_str() + geo, "%dx%d+%d+%d", &cx, &cy, &x0, &y0), 4) << line;
    EXPECT_EQ(cx, kClientCx);
    EXPECT_EQ(cy, kClientCy);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 0);

    /* The frame's lower-left corner is 100 pixels from the left and from the
     * bottom of the screen: the layer reports no decorations of its own. */
    WinGeometry g = Geometry(dpy, frame);
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y + g.cy, kScreenCy - 100);

    /* The dialog covers the client; the button sits at its lower left. */
    std::vector<Window> kids = Children(dpy, client);
    ASSERT_EQ(kids.size(), 1u);
    WinGeometry dlg = Geometry(dpy, kids[0]);
    EXPECT_EQ(dlg.cx, kClientCx);
    EXPECT_EQ(dlg.cy, kClientCy);
    WinGeometry b = Geometry(dpy, button), c = Geometry(dpy, client);
    EXPECT_LT(b.x - c.x, 20);
    EXPECT_GT(b.y - c.y, kClientCy / 2);
    EXPECT_EQ(TextProperty(dpy, kids[0], "WM_NAME"), "Parameters of recording");
    EXPECT_EQ(PressF3(), 0);
}

TEST_F(AgentOnX, IconCarriesTheResourcesColourImages)
{
    StartAgent();
    std::vector<long> data = CardinalProperty(dpy, frame, "_NET_WM_ICON", "CARDINAL");
    ASSERT_FALSE(data.empty());
    /* The property holds, per size, width, height and ARGB pixels; each must
     * be the 256-colour image of that size, pixel for pixel. */
    std::vector<int> sizes;
    size_t at = 0;
    while (at + 2 <= data.size()) {
        int cx = (int)data[at], cy = (int)data[at + 1];
        at += 2;
        ASSERT_LE(at + (size_t)(cx * cy), data.size());
        const RESICONIMAGE *img = nullptr;
        for (USHORT i = 0; i < iconAgent.cImages; i++)
            if (iconAgent.aImages[i].cx == cx && iconAgent.aImages[i].cBitCount == 8)
                img = &iconAgent.aImages[i];
        ASSERT_NE(img, nullptr) << "no 256-colour image of " << cx;
        for (int y = 0; y < cy; y++)
            for (int xx = 0; xx < cx; xx++) {
                long want = 0;
                for (USHORT k = 0; k < img->cPalette; k++)
                    if (img->aPalette[k].ch == img->apszRows[y][xx] && img->aPalette[k].lColor >= 0)
                        want = 0xFF000000L | img->aPalette[k].lColor;
                ASSERT_EQ(data[at + (size_t)(y * cx + xx)] & 0xFFFFFFFFL, want)
                    << cx << "x" << cy << " at " << xx << "," << y;
            }
        at += (size_t)(cx * cy);
        sizes.push_back(cx);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 32, 40}));
    EXPECT_EQ(PressF3(), 0);
}

/* ---- Closing ---------------------------------------------------------------- */

TEST_F(AgentOnX, F3EndsTheAgentWithStatus0)
{
    StartAgent();
    EXPECT_EQ(PressF3(), 0);
    EXPECT_EQ(agent->Err(), "");
}

TEST_F(AgentOnX, WindowManagersCloseEndsTheAgentWithStatus0)
{
    StartAgent();
    SendDeleteWindow(dpy, frame);
    EXPECT_EQ(agent->Wait(10000), 0);
}

/* The button takes the focus when pressed; released away from it, it sends
 * nothing.  Escape then goes to the dialog, which stays open. */
TEST_F(AgentOnX, EscapeInTheDialogLeavesItOpen)
{
    StartAgent();
    std::string b = std::to_string(button);
    Tool({"xdotool", "mousemove", "--window", b, "10", "8", "mousedown", "1"});
    Tool({"xdotool", "mousemove", "--window", std::to_string(client), "300", "20", "mouseup", "1"});
    Tool({"xdotool", "key", "Escape"});
    Tool({"xdotool", "key", "Escape"});
    /* A refresh queued behind the keys: once it shows (white squares from
     * the screen's corner), any DID_CANCEL they gave has been handled. */
    Tool({"xdotool", "mousemove", "0", "0"});
    ASSERT_EQ(Post({"-title", kTitle, "-client", "WM_USER+1"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return ClientPixel(6, 140) == 0xFFFFFF; }, 10000));
    std::vector<Window> kids = Children(dpy, client);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_TRUE(Geometry(dpy, kids[0]).viewable) << "the dialog was dismissed";
    EXPECT_TRUE(Geometry(dpy, button).viewable);
    EXPECT_EQ(PressF3(), 0);
    EXPECT_EQ(agent->Out().find("BUTTON_START"), std::string::npos) << agent->Out();
}

/* ---- The button -------------------------------------------------------------- */

/* A pixel of the button's top edge region: a white highlight when it is
 * raised, a grey shadow when it is pressed. */
static unsigned TopHighlight(Display *dpy, Window button)
{
    int cx, cy;
    std::vector<unsigned> px = ReadPixels(dpy, button, &cx, &cy);
    return px.empty() ? 0xFF000000u : px[(size_t)2 * (size_t)cx + (size_t)cx / 2];
}

TEST_F(AgentOnX, ButtonShowsPressedAndSendsOnlyOnReleaseOverIt)
{
    StartAgent();
    std::string b = std::to_string(button);
    Tool({"xdotool", "mousemove", "--window", b, "10", "8", "mousedown", "1"});
    EXPECT_TRUE(WaitUntil([&] { return TopHighlight(dpy, button) == 0x808080; }, 5000))
        << "the button does not show that it is pressed";
    Tool({"xdotool", "mousemove", "--window", std::to_string(client), "300", "20"});
    EXPECT_TRUE(WaitUntil([&] { return TopHighlight(dpy, button) == 0xFFFFFF; }, 5000))
        << "the button stays pressed with the pointer away";
    Tool({"xdotool", "mouseup", "1"});
    EXPECT_EQ(PressF3(), 0);
    EXPECT_EQ(agent->Out().find("BUTTON_START"), std::string::npos);
}

/* The records of a capsule's CSV, without the end line. */
static int RecordCount(const std::string &csv)
{
    int c = 0;
    for (size_t at = 0; (at = csv.find("\r\n", at)) != std::string::npos; at += 2)
        c++;
    return csv.size() >= 7 && csv.compare(csv.size() - 7, 7, "[END]\r\n") == 0 ? c - 1 : c;
}

/* The CSV without the store's own files, which differ from one capsule to
 * the next (the earlier capsules and the list). */
static std::string OutsideTheStore(const std::string &csv)
{
    std::string kept;
    for (size_t at = 0; at < csv.size();) {
        size_t end = csv.find('\n', at);
        end = end == std::string::npos ? csv.size() : end + 1;
        if (csv.compare(at, 16, "\"HOME/OS2KARVEX/") != 0)
            kept += csv.substr(at, end - at);
        at = end;
    }
    return kept;
}

TEST_F(AgentOnX, CollectInfoPrintsButtonStartAndTakesACapsule)
{
    StartAgent();
    Tool({"xdotool", "mousemove", "--window", std::to_string(button), "10", "8", "click", "1"});
    std::string list = tree.Path("c/HOME/OS2KARVEX/os2karvex.list");
    ASSERT_TRUE(WaitUntil([&] { return agent->Out().find(" listed: ") != std::string::npos; },
                          30000))
        << "the job never said that its capsule was listed\n" << agent->Out() << agent->Err();
    std::string name = ReadFile(list).substr(0, 15);
    std::string csv = ReadFile(tree.Path("c/HOME/OS2KARVEX/" + name + "/crcdata.csv"));
    EXPECT_NE(csv.find("CONFIG.SYS"), std::string::npos) << csv;
    EXPECT_NE(csv.find("[END]\r\n"), std::string::npos) << csv;
    EXPECT_EQ(PressF3(), 0);
    std::string out = agent->Out();
    EXPECT_NE(out.find("BUTTON_START\n"), std::string::npos) << out;
    /* The console says which capsule and how many records, as they are on disk. */
    EXPECT_NE(out.find("Capsule " + name + " listed: " + std::to_string(RecordCount(csv)) +
                       " files recorded, 0 left out\n"), std::string::npos) << out;
}

/* karvex-agent --collect with no display takes the capsule the window's
 * button takes of the same drive, and says so in the same line. */
TEST_F(AgentOnX, CollectWithoutADisplayTakesTheWindowsCapsule)
{
    StartAgent();
    Tool({"xdotool", "mousemove", "--window", std::to_string(button), "10", "8", "click", "1"});
    ASSERT_TRUE(WaitUntil([&] { return agent->Out().find(" listed: ") != std::string::npos; },
                          30000)) << agent->Out() << agent->Err();
    EXPECT_EQ(PressF3(), 0);

    RunOptions opt;
    opt.argv = {BinPath("karvex-agent"), "--collect"};
    opt.env = {"DISPLAY", "OS2_DRIVE_C=" + tree.Path("c"), "OS2_BOOT_DRIVE=C", "HOME=C:\\HOME"};
    opt.cwd = tree.Path("c");
    opt.timeoutSeconds = 60;
    RunResult r = karvex_test::Run(opt);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");

    std::string list = ReadFile(tree.Path("c/HOME/OS2KARVEX/os2karvex.list"));
    ASSERT_EQ(list.size(), 34u) << list;
    std::string window = list.substr(0, 15), collected = list.substr(17, 15);
    std::string csvWindow = ReadFile(tree.Path("c/HOME/OS2KARVEX/" + window + "/crcdata.csv"));
    std::string csvCollected = ReadFile(tree.Path("c/HOME/OS2KARVEX/" + collected + "/crcdata.csv"));
    EXPECT_EQ(OutsideTheStore(csvCollected), OutsideTheStore(csvWindow));
    EXPECT_NE(OutsideTheStore(csvCollected).find("\"OS2/DLL/PMWIN.DLL\",\"3000\","), std::string::npos)
        << csvCollected;
    /* The job's lines, the last one saying that the capsule is listed. */
    std::string last = "Capsule " + collected + " listed: " + std::to_string(RecordCount(csvCollected)) +
                       " files recorded, 0 left out\n";
    ASSERT_GE(r.out.size(), last.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << r.out;
    EXPECT_EQ(r.out.rfind("Creating new directory: C:\\HOME\\OS2KARVEX\\" + collected + "\n", 0), 0u)
        << r.out;
    EXPECT_EQ(r.out.find("BUTTON_START"), std::string::npos) << r.out;
}

/* ---- The pixel probe ----------------------------------------------------------- */

/* A pattern whose every pixel differs, none grey, white or black. */
static unsigned PatternPixel(int x, int y)
{
    return (unsigned)((40 + 4 * x) << 16 | (30 + 5 * y) << 8 | ((x * 7 + y * 3 + 1) & 0x7F));
}

static bool OnCrosshair(int x, int y)
{
    return (y == 71 && (x <= 65 || (x >= 78 && x <= 143))) ||
           (x == 71 && (y <= 65 || (y >= 78 && y <= 143)));
}

/* What the client must show at (x, y) of the grid: sample(i, j) gives the
 * colour square (i, j) shows. */
static unsigned ExpectedGridPixel(int x, int y, const std::function<unsigned(int, int)> &sample)
{
    if (OnCrosshair(x, y))
        return 0xFFFFFF;
    if (x / 13 < 11 && y / 13 < 11 && x % 13 < 12 && y % 13 < 12)
        return sample(x / 13, y / 13);
    return 0xCCCCCC;
}

struct ClientPicture {
    std::vector<unsigned> px;
    int cx = 0, cy = 0;
    unsigned At(int x, int y) const { return px[(size_t)(cy - 1 - y) * (size_t)cx + (size_t)x]; }
};

/* Compares the grid (the 144 by 144 pixels from the lower left) with what it
 * must show, leaving out the button, which lies over it; the first
 * difference, or "". */
static std::string GridDifference(const ClientPicture &pic, const WinGeometry &button,
                                  const WinGeometry &client,
                                  const std::function<unsigned(int, int)> &sample)
{
    for (int y = 0; y < 144; y++)
        for (int x = 0; x < 144; x++) {
            int sx = client.x + x, sy = client.y + (client.cy - 1 - y);
            if (sx >= button.x && sx < button.x + button.cx && sy >= button.y &&
                sy < button.y + button.cy)
                continue;
            unsigned want = ExpectedGridPixel(x, y, sample), got = pic.At(x, y);
            if (want != got) {
                char buf[128];
                snprintf(buf, sizeof buf, "at %d,%d (square %d,%d): 0x%06X, not 0x%06X", x, y,
                         x / 13, y / 13, got, want);
                return buf;
            }
        }
    return "";
}

/* The colour text as Xft draws it on its own: black on a white box from the
 * base line point (152, 80), in the face the layer asks for. */
static std::string TextDifference(Display *dpy, const ClientPicture &pic, const std::string &text)
{
    int scr = DefaultScreen(dpy);
    XftFont *f = XftFontOpenName(dpy, scr, "Courier,monospace:pixelsize=14:antialias=false");
    if (!f)
        return "no Courier";
    XGlyphInfo gi;
    XftTextExtentsUtf8(dpy, f, (const FcChar8 *)text.c_str(), (int)text.size(), &gi);
    int w = gi.xOff, h = f->ascent + f->descent, base = f->ascent;
    Pixmap pm = XCreatePixmap(dpy, DefaultRootWindow(dpy), (unsigned)w, (unsigned)h,
                              (unsigned)DefaultDepth(dpy, scr));
    GC gc = XCreateGC(dpy, pm, 0, nullptr);
    XSetForeground(dpy, gc, 0xFFFFFF);
    XFillRectangle(dpy, pm, gc, 0, 0, (unsigned)w, (unsigned)h);
    XftDraw *d = XftDrawCreate(dpy, pm, DefaultVisual(dpy, scr), DefaultColormap(dpy, scr));
    XftColor black;
    XRenderColor rc{0, 0, 0, 0xFFFF};
    XftColorAllocValue(dpy, DefaultVisual(dpy, scr), DefaultColormap(dpy, scr), &rc, &black);
    XftDrawStringUtf8(d, &black, f, 0, base, (const FcChar8 *)text.c_str(), (int)text.size());
    XSync(dpy, False);
    XImage *img = XGetImage(dpy, pm, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    std::string diff;
    int ink = 0;
    for (int y = 0; img && y < h && diff.empty(); y++)
        for (int x = 0; x < w; x++) {
            unsigned want = (unsigned)(XGetPixel(img, x, y) & 0xFFFFFF);
            ink += want == 0;
            /* Reference row base is the first row below the base line, which
             * is PM row 79 in the client. */
            unsigned got = pic.At(152 + x, 79 + base - y);
            if (got != want) {
                char buf[96];
                snprintf(buf, sizeof buf, "text pixel %d,%d: 0x%06X, not 0x%06X", x, y, got, want);
                diff = buf;
                break;
            }
        }
    if (diff.empty() && ink == 0)
        diff = "the reference text has no ink";
    if (diff.empty() && pic.At(152 + w, 80) != 0xCCCCCC)
        diff = "the text box is wider than the text";
    if (img)
        XDestroyImage(img);
    XftColorFree(dpy, DefaultVisual(dpy, scr), DefaultColormap(dpy, scr), &black);
    XftDrawDestroy(d);
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pm);
    XftFontClose(dpy, f);
    return diff;
}

TEST_F(AgentOnX, RefreshShowsThePixelsAroundThePointerSquareBySquare)
{
    StartAgent();
    const int px0 = 700, py0 = 100, side = 40;     /* the pattern, X screen coordinates */
    std::vector<unsigned> pattern((size_t)side * side);
    for (int y = 0; y < side; y++)
        for (int xx = 0; xx < side; xx++)
            pattern[(size_t)y * side + (size_t)xx] = PatternPixel(xx, y);
    ShowPattern(dpy, px0, py0, side, side, pattern);
    const int lx = 20, ly = 20;                     /* the pointer within the pattern */
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(px0 + lx), std::to_string(py0 + ly)}), 0);
    ASSERT_EQ(Post({"-title", kTitle, "-client", "WM_USER+1"}), 0);

    /* Square (i, j), j counted upwards, shows the screen pixel 5 - i to the
     * left of and j - 5 above the pointer. */
    auto sample = [&](int i, int j) { return PatternPixel(lx - 5 + i, ly + 5 - j); };
    char text[32];
    snprintf(text, sizeof text, "Color: #%06X", PatternPixel(lx, ly));
    /* The text comes last in a paint: wait for grid and text together. */
    WinGeometry b = Geometry(dpy, button), c = Geometry(dpy, client);
    ClientPicture pic;
    std::string grid = "never painted", words;
    WaitUntil([&] {
        pic.px = ReadPixels(dpy, client, &pic.cx, &pic.cy);
        if (pic.px.empty())
            return false;
        grid = GridDifference(pic, b, c, sample);
        words = TextDifference(dpy, pic, text);
        return grid.empty() && words.empty();
    }, 10000);
    EXPECT_EQ(grid, "");
    EXPECT_EQ(words, "");
    /* The probe drew all round the button and never over it. */
    int bcx, bcy;
    std::vector<unsigned> face = ReadPixels(dpy, button, &bcx, &bcy);
    ASSERT_FALSE(face.empty());
    EXPECT_EQ(face[0], 0x000000u) << "the button's edge";
    EXPECT_EQ(face[(size_t)(bcy / 2) * (size_t)bcx + 4], 0xCCCCCCu) << "the button's face";

    EXPECT_EQ(PressF3(), 0);
    char trace[96];
    snprintf(trace, sizeof trace, "x: %d, y: %d, color: %s\n", px0 + lx, kScreenCy - 1 - (py0 + ly),
             text);
    EXPECT_NE(agent->Out().find(trace), std::string::npos) << "no line " << trace << agent->Out();
}

TEST_F(AgentOnX, SamplingAtTheScreensCornerShowsWhiteAndKeepsRunning)
{
    StartAgent();
    ASSERT_EQ(Tool({"xdotool", "mousemove", "0", "0"}), 0);
    ASSERT_EQ(Post({"-title", kTitle, "-client", "WM_USER+1"}), 0);
    /* The pointer is at PM (0, 767): squares left of it or above it read
     * beyond the screen and show white; the rest the black root. */
    auto sample = [](int i, int j) { return (i < 5 || j > 5) ? 0xFFFFFFu : 0x000000u; };
    WinGeometry b = Geometry(dpy, button), c = Geometry(dpy, client);
    ClientPicture pic;
    std::string diff = "never painted";
    WaitUntil([&] {
        pic.px = ReadPixels(dpy, client, &pic.cx, &pic.cy);
        diff = pic.px.empty() ? "unreadable" : GridDifference(pic, b, c, sample);
        return diff.empty();
    }, 10000);
    EXPECT_EQ(diff, "");
    EXPECT_TRUE(agent->Running());
    /* Still answering: a second refresh and F3. */
    ASSERT_EQ(Post({"-title", kTitle, "-client", "WM_USER+1"}), 0);
    EXPECT_EQ(PressF3(), 0);
    EXPECT_NE(agent->Out().find("x: 0, y: 767, color: Color: #000000\n"), std::string::npos)
        << agent->Out();
}

/* System messages whose parameters would point into memory are refused
 * when they come from outside; the window goes on answering. */
TEST_F(AgentOnX, PostedSystemMessagesWithPointersAreRefused)
{
    StartAgent();
    std::string id = std::to_string(client);
    for (const char *msg : {"1", "0x3B", "0x4F", "0x23", "0x07"})   /* CREATE INITDLG ERASE PAINT SIZE */
        EXPECT_EQ(Post({"-window", id, msg, "0x41414141", "0x42424242"}), 0) << msg;
    ASSERT_EQ(Tool({"xdotool", "mousemove", "0", "0"}), 0);
    ASSERT_EQ(Post({"-window", id, "WM_USER+1"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return ClientPixel(6, 140) == 0xFFFFFF; }, 10000))
        << "no repaint after the refused messages";
    EXPECT_EQ(PressF3(), 0);
}

TEST(Pmpost, ReportsCommandLineAndWindowFaults)
{
    XServer x;
    ASSERT_TRUE(x.Ok());
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"WM_USER+1"}, 2},
        {{"-title", "x", "-window", "1", "WM_USER"}, 2},
        {{"-title", "x", "WM_USER+z"}, 2},
        {{"-title", "x", "7", "1", "2", "3"}, 2},
        {{"-title", "No such window", "WM_USER+1"}, 1},
        {{"-window", "0x3fffff", "WM_USER+1"}, 1},
        {{"-display", ":65000", "-title", "x", "WM_USER"}, 1},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv{BinPath("pmpost")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string joined;
        for (const std::string &a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(RunOnDisplay(x.Name(), argv), c.status);
    }
}

}  // namespace

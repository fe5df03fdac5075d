/*
 * The pixel probe's paint on the null backend: the order of its reads and
 * drawing, its geometry and colour arithmetic, and the picture it leaves,
 * from a refresh request posted to the agent's running window.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "pmnull.h"
#include "probe.h"
#include "support.h"
#include "window.h"

using namespace karvex_test;

namespace {

struct Paint {
    std::vector<PMNULLOP> ops;          /* the client's drawing and the screen reads */
    std::vector<ULONG> grid;            /* the client's pixels, 144 by 144 from the lower left */
    std::string out;                    /* standard output of the whole run */
    ULONG At(LONG x, LONG y) const { return grid[(size_t)y * 144 + (size_t)x]; }
};

class Probe : public ::testing::Test {
protected:
    void SetUp() override
    {
        drive.Mkdir("HOME/OS2KARVEX");
        setenv("OS2_DRIVE_C", drive.Root().c_str(), 1);
        setenv("HOME", "C:\\HOME", 1);
        PmNullInstall();
    }

    /* Runs the agent, and once it is up moves the pointer to (x, y), gives
     * the screen pel and posts the refresh request; what that paint did. */
    Paint Refresh(LONG x, LONG y, std::function<LONG(LONG, LONG)> pel)
    {
        Paint p;
        PmNullQueueCall([&] {
            PmNullClearOps();
            PmNullSetPointer(x, y);
            PmNullSetScreen(1024, 768, pel);
            WinPostMsg(hwndClient, WM_USER + 1, MPVOID, MPVOID);
        });
        PmNullQueueCall([&] {
            for (const PMNULLOP &op : PmNullOps())
                if (op.kind == PMNULLOP::READ || op.hwnd == hwndClient)
                    p.ops.push_back(op);
            for (LONG yy = 0; yy < 144; yy++)
                for (LONG xx = 0; xx < 144; xx++)
                    p.grid.push_back(PmNullPixel(hwndClient, xx, yy));
        });
        testing::internal::CaptureStdout();
        EXPECT_EQ(AgentMain(), 0);
        fflush(stdout);
        p.out = testing::internal::GetCapturedStdout();
        return p;
    }

    TempTree drive;
};

bool OnCrosshair(LONG x, LONG y)
{
    return (y == 71 && (x <= 65 || (x >= 78 && x <= 143))) ||
           (x == 71 && (y <= 65 || (y >= 78 && y <= 143)));
}

/* The first pixel of the grid that differs from what it must show, or "". */
std::string GridDifference(const Paint &p, const std::function<ULONG(LONG, LONG)> &square)
{
    for (LONG y = 0; y < 144; y++)
        for (LONG x = 0; x < 144; x++) {
            ULONG want = OnCrosshair(x, y) ? 0xFFFFFF
                       : (x / 13 < 11 && y / 13 < 11 && x % 13 < 12 && y % 13 < 12)
                           ? square(x / 13, y / 13) : 0xCCCCCC;
            if (p.At(x, y) != want) {
                char buf[96];
                snprintf(buf, sizeof buf, "%ld,%ld: 0x%06lX, not 0x%06lX", (long)x, (long)y,
                         (unsigned long)p.At(x, y), (unsigned long)want);
                return buf;
            }
        }
    return "";
}

/* Each screen point's own colour: x in the upper 12 bits, y in the lower. */
LONG Coded(LONG x, LONG y)
{
    return ((x & 0xFFF) << 12) | (y & 0xFFF);
}

TEST_F(Probe, PaintReadsAllSamplesThenDrawsInItsOrder)
{
    Paint p = Refresh(500, 300, Coded);
    std::vector<PMNULLOP> want;
    auto read = [&](LONG x, LONG y) {
        PMNULLOP op{};
        op.kind = PMNULLOP::READ;
        op.ptlFrom = POINTL{x, y};
        want.push_back(op);
    };
    auto fill = [&](RECTL r, ULONG rgb) {
        PMNULLOP op{};
        op.kind = PMNULLOP::FILL;
        op.rcl = r;
        op.rgb = rgb;
        want.push_back(op);
    };
    for (LONG i = 0; i < 11; i++)
        for (LONG j = 0; j < 11; j++)
            read(495 + i, 295 + j);
    fill(RECTL{0, 0, 474, 154}, 0xCCCCCC);
    for (LONG i = 0; i < 11; i++)
        for (LONG j = 0; j < 11; j++)
            fill(RECTL{13 * i, 13 * j, 13 * i + 12, 13 * j + 12}, (ULONG)Coded(495 + i, 295 + j));
    const POINTL arms[4][2] = {{{0, 71}, {65, 71}}, {{78, 71}, {143, 71}},
                               {{71, 0}, {71, 65}}, {{71, 78}, {71, 143}}};
    for (const auto &arm : arms) {
        PMNULLOP op{};
        op.kind = PMNULLOP::LINE;
        op.ptlFrom = arm[0];
        op.ptlTo = arm[1];
        op.rgb = 0xFFFFFF;
        want.push_back(op);
    }
    read(500, 300);
    /* The second background fill: the text panel, right of the grid. */
    fill(RECTL{144, 0, 474, 154}, 0xCCCCCC);

    ASSERT_EQ(p.ops.size(), want.size() + 1);
    for (size_t k = 0; k < want.size(); k++) {
        SCOPED_TRACE(k);
        const PMNULLOP &g = p.ops[k], &w = want[k];
        ASSERT_EQ(g.kind, w.kind);
        if (w.kind == PMNULLOP::READ || w.kind == PMNULLOP::LINE) {
            EXPECT_EQ(g.ptlFrom.x, w.ptlFrom.x);
            EXPECT_EQ(g.ptlFrom.y, w.ptlFrom.y);
        }
        if (w.kind == PMNULLOP::LINE) {
            EXPECT_EQ(g.ptlTo.x, w.ptlTo.x);
            EXPECT_EQ(g.ptlTo.y, w.ptlTo.y);
        }
        if (w.kind == PMNULLOP::FILL) {
            EXPECT_EQ(g.rcl.xLeft, w.rcl.xLeft);
            EXPECT_EQ(g.rcl.yBottom, w.rcl.yBottom);
            EXPECT_EQ(g.rcl.xRight, w.rcl.xRight);
            EXPECT_EQ(g.rcl.yTop, w.rcl.yTop);
        }
        if (w.kind != PMNULLOP::READ) {
            EXPECT_EQ(g.rgb, w.rgb);
        }
    }
    const PMNULLOP &text = p.ops.back();
    ASSERT_EQ(text.kind, PMNULLOP::TEXT);
    EXPECT_EQ(text.text, "Color: #1F412C");
    EXPECT_EQ(text.ptlFrom.x, 152);
    EXPECT_EQ(text.ptlFrom.y, 80);
    EXPECT_EQ(text.rgb, 0x000000u);
    EXPECT_TRUE(text.fBackground);
    EXPECT_EQ(text.rgbBackground, 0xFFFFFFu);
    EXPECT_EQ(text.face, "Courier");
    EXPECT_EQ(text.lPixelSize, 14);
    EXPECT_FALSE(text.fAntialias);
    EXPECT_NE(p.out.find("x: 500, y: 300, color: Color: #1F412C\n"), std::string::npos) << p.out;
}

TEST_F(Probe, EverySquareShowsItsPixelOnTheGreyGridUnderTheCrosshair)
{
    Paint p = Refresh(500, 300, Coded);
    EXPECT_EQ(GridDifference(p, [](LONG i, LONG j) { return (ULONG)Coded(495 + i, 295 + j); }), "");
    /* The corners and the centre by name; the upper-right square is not
     * covered by the second background fill. */
    EXPECT_EQ(p.At(0, 0), (ULONG)Coded(495, 295));
    EXPECT_EQ(p.At(141, 141), (ULONG)Coded(505, 305));
    EXPECT_EQ(p.At(130, 130), (ULONG)Coded(505, 305));
    EXPECT_EQ(p.At(66, 66), (ULONG)Coded(500, 300));
}

TEST_F(Probe, ColourValuesAreDrawnAndShownFromTheirLow24Bits)
{
    struct Case {
        LONG pel;
        ULONG square;
        const char *text;
    } cases[] = {
        {0x00123456, 0x123456, "Color: #123456"},
        {0x7F123456, 0x123456, "Color: #123456"},   /* bits 24 to 31 dropped */
        {0x00FF0001, 0xFF0001, "Color: #FF0001"},   /* red first, no swap */
        {0x00000000, 0x000000, "Color: #000000"},
        {-1, 0xFFFFFF, "Color: #FFFFFF"},            /* a failed read */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        PmNullInstall();
        Paint p = Refresh(500, 300, [&](LONG, LONG) { return c.pel; });
        EXPECT_EQ(GridDifference(p, [&](LONG, LONG) { return c.square; }), "");
        ASSERT_FALSE(p.ops.empty());
        EXPECT_EQ(p.ops.back().text, c.text);
        EXPECT_NE(p.out.find(std::string("x: 500, y: 300, color: ") + c.text + "\n"),
                  std::string::npos) << p.out;
    }
}

TEST_F(Probe, TextTakesAFreshReadOfThePixelUnderThePointer)
{
    int reads = 0;
    Paint p = Refresh(500, 300, [&](LONG, LONG) { return ++reads <= 121 ? 0x111111 : 0x222222; });
    EXPECT_EQ(p.At(66, 66), 0x111111u);
    ASSERT_FALSE(p.ops.empty());
    EXPECT_EQ(p.ops.back().text, "Color: #222222");
}

TEST_F(Probe, SamplesOffTheScreenAreReadAndDrawnWhite)
{
    Paint p = Refresh(0, 0, [](LONG, LONG) { return 0x336699; });
    EXPECT_EQ(p.ops.front().ptlFrom.x, -5);
    EXPECT_EQ(p.ops.front().ptlFrom.y, -5);
    EXPECT_EQ(GridDifference(p, [](LONG i, LONG j) { return (i < 5 || j < 5) ? 0xFFFFFFu : 0x336699u; }),
              "");
    EXPECT_NE(p.out.find("x: 0, y: 0, color: Color: #336699\n"), std::string::npos) << p.out;
}

}  // namespace

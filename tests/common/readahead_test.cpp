/*
 * Read-ahead: files come back in the order they were queued, each with the
 * size and CRC-32 the sequential reading gives, whatever the number of
 * workers, the window and the size of the file.  Pieces of large files join
 * to the CRC of one pass.
 */
/* crt.h before any system header: its CRTSTAT has a member named st_mtime,
 * which <sys/stat.h> (pulled in by gtest) defines as a macro. */
#include "crt.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "crc32.h"
#include "fsquery.h"
#include "readahead.h"
#include "support.h"

using karvex_test::TempTree;

namespace {

std::string RandomBytes(size_t cb, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(cb, '\0');
    for (char &c : s)
        c = (char)(gen() & 0xFF);
    return s;
}

/* What the sequential design records for one file. */
struct Expected {
    bool fOpened;
    LONGLONG llSize;
    ULONG ulCrc;
};

Expected Sequential(const std::string &osPath)
{
    Expected e{false, QueryFileSize(osPath.c_str()), 0};
    FILE *pf = CrtFopen(osPath.c_str(), "rb");
    if (pf) {
        e.fOpened = true;
        e.ulCrc = Crc32Stream(pf);
        fclose(pf);
    }
    return e;
}

class ReadAheadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("OS2_DRIVE_T", tree.Root().c_str(), 1);
        Crc32BuildTables();
    }
    void TearDown() override { ReadAheadStop(); }

    /* Queues every path in order, collecting whenever the window is full,
     * and checks each file against the sequential reading. */
    void QueueAndCheck(const std::vector<std::string> &paths)
    {
        ASSERT_TRUE(ReadAheadStart(TRUE));
        std::vector<RAFILE> got;
        RAFILE f;
        for (size_t i = 0; i < paths.size(); i++) {
            while (!ReadAheadQueue(paths[i].c_str(), (ULONG)i)) {
                ASSERT_TRUE(ReadAheadCollect(&f, TRUE));
                got.push_back(f);
            }
        }
        while (ReadAheadCollect(&f, TRUE))
            got.push_back(f);
        ReadAheadStop();

        ASSERT_EQ(got.size(), paths.size());
        for (size_t i = 0; i < paths.size(); i++) {
            SCOPED_TRACE(paths[i]);
            Expected e = Sequential(paths[i]);
            EXPECT_EQ(got[i].ulTag, (ULONG)i);
            EXPECT_STREQ(got[i].szPath, paths[i].c_str());
            EXPECT_EQ((bool)got[i].fOpened, e.fOpened);
            EXPECT_EQ(got[i].llSize, e.llSize);
            EXPECT_EQ(got[i].ulCrc, e.ulCrc);
        }
    }

    TempTree tree;
};

}  // namespace

/* Sizes around the stream buffer and the piece size, a missing file and a
 * directory, several worker counts. */
TEST_F(ReadAheadTest, FilesComeBackInOrderWithSequentialValues)
{
    const size_t cbPiece = (size_t)READAHEAD_PIECE;
    struct { const char *name; size_t cb; } files[] = {
        {"empty", 0},
        {"one", 1},
        {"block", 65536},
        {"odd", 1000003},
        {"split-exact", (size_t)READAHEAD_SPLIT},              /* whole pieces only */
        {"split-tail", (size_t)READAHEAD_SPLIT + cbPiece + 5}, /* a short last piece */
    };
    std::vector<std::string> paths;
    unsigned seed = 1;
    for (const auto &f : files) {
        tree.Write(std::string("d/") + f.name, RandomBytes(f.cb, seed++));
        paths.push_back(std::string("T:\\d/") + f.name);
    }
    tree.Write("d/digits", "123456789");
    paths.push_back("T:\\d/digits");
    paths.push_back("T:\\d/missing");
    tree.Mkdir("d/sub");
    paths.push_back("T:\\d/sub");

    for (const char *threads : {"2", "3", "16"}) {
        SCOPED_TRACE(std::string("KARVEX_THREADS=") + threads);
        setenv("KARVEX_THREADS", threads, 1);
        QueueAndCheck(paths);
    }
}

/* More files than the window holds: queueing refuses until the oldest is
 * collected, and nothing is lost or reordered. */
TEST_F(ReadAheadTest, FullWindowHoldsBackWithoutLoss)
{
    std::vector<std::string> paths;
    for (int i = 0; i < READAHEAD_WINDOW * 3 + 7; i++) {
        std::string name = "many/f" + std::to_string(i);
        tree.Write(name, RandomBytes((size_t)(i * 37 % 5000), (unsigned)i));
        paths.push_back("T:\\" + name);
    }
    setenv("KARVEX_THREADS", "4", 1);
    QueueAndCheck(paths);
}

/* Without fWait a file still being read is not handed back, and an empty
 * queue hands back nothing. */
TEST_F(ReadAheadTest, CollectWithoutWaitNeverSkipsTheOldest)
{
    setenv("KARVEX_THREADS", "2", 1);
    tree.Write("big", RandomBytes((size_t)READAHEAD_SPLIT * 2, 3));
    tree.Write("small", "x");
    ASSERT_TRUE(ReadAheadStart(FALSE));
    RAFILE f;
    EXPECT_FALSE(ReadAheadCollect(&f, FALSE));
    ASSERT_TRUE(ReadAheadQueue("T:\\big", 1));
    ASSERT_TRUE(ReadAheadQueue("T:\\small", 2));
    std::vector<ULONG> order;
    while (order.size() < 2) {
        if (ReadAheadCollect(&f, FALSE))
            order.push_back(f.ulTag);
    }
    EXPECT_EQ(order, (std::vector<ULONG>{1, 2}));
    EXPECT_FALSE(ReadAheadCollect(&f, TRUE));
}

/* KARVEX_THREADS=1 turns read-ahead off; what is not a number from 1 up
 * leaves the default, at least one thread. */
TEST(ReadAheadThreadsTest, EnvironmentChoosesTheThreads)
{
    struct { const char *value; int expect; } cases[] = {
        {"1", 1}, {"2", 2}, {"7", 7}, {"999", READAHEAD_MAX_THREADS},
        {"0", -1}, {"-3", -1}, {"two", -1}, {"3x", -1}, {"", -1},
    };
    unsetenv("KARVEX_THREADS");
    ULONG ulDefault = ReadAheadThreads();
    EXPECT_GE(ulDefault, 1u);
    EXPECT_LE(ulDefault, (ULONG)READAHEAD_MAX_THREADS);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("KARVEX_THREADS=") + c.value);
        setenv("KARVEX_THREADS", c.value, 1);
        EXPECT_EQ(ReadAheadThreads(), c.expect < 0 ? ulDefault : (ULONG)c.expect);
    }
    setenv("KARVEX_THREADS", "1", 1);
    EXPECT_FALSE(ReadAheadStart(TRUE));
}

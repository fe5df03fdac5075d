/*
 * File sums: entries come back in the order they were queued, marks among
 * the files, each file with its size and CRC-32, whatever the number of
 * threads (1, the sequential path, and several), the window and the size of
 * the file; pieces of large files join to the CRC of one pass, also while
 * the file changes under the reader.
 *
 * Expected CRCs come from the bytes written (Crc32Update, itself checked
 * against a reference in crc32_test).
 */
/* crt.h before any system header: its CRTSTAT has a member named st_mtime,
 * which <sys/stat.h> (pulled in by gtest) defines as a macro. */
#include "crt.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "crc32.h"
#include "doscalls.h"
#include "fileread.h"
#include "filesums.h"
#include "host.h"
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

ULONG CrcOf(const std::string &s) { return Crc32Update(0, s.data(), s.size()); }

/* One entry as the callback saw it. */
struct Got {
    std::string text;
    ULONG ulTag;
    bool fFile, fOpened;
    LONGLONG llSize;
    ULONG ulCrc;
    ULONG ulRc;
};

std::vector<Got> g_got;
int g_cInsideQueue;         /* callbacks that came while FileSumsQueue ran */
bool g_fInQueue;

void Collect(const FILESUM *pSum)
{
    g_got.push_back({pSum->pszText, pSum->fFile ? pSum->ulCrcWas : pSum->cFields, pSum->fFile != 0, pSum->fOpened != 0,
                     pSum->llSize, pSum->ulCrc, pSum->ulRc});
    if (g_fInQueue)
        g_cInsideQueue++;
}

/* What one queued entry must come back as. */
struct Want {
    std::string text;
    bool fFile;
    bool fOpened;
    LONGLONG llSize;
    ULONG ulCrc;
    ULONG ulRc = NO_ERROR;      /* why it was not read whole */
};

/* The tests run with each of these KARVEX_THREADS: 1 is the sequential
 * path. */
class FileSumsTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        setenv("OS2_DRIVE_T", tree.Root().c_str(), 1);
        setenv("KARVEX_THREADS", GetParam(), 1);
        HostThreadBudgetReset();
        Crc32BuildTables();
        g_got.clear();
        g_cInsideQueue = 0;
    }
    void TearDown() override { unsetenv("KARVEX_THREADS"); }

    /* A file on drive T: and what it must come back as. */
    Want File(const std::string &rel, const std::string &content)
    {
        tree.Write(rel, content);
        return {"T:\\" + rel, true, true, (LONGLONG)content.size(), CrcOf(content)};
    }

    /* Queues every entry in order, then ends the run, and checks what came
     * back against it. */
    void QueueAndCheck(const std::vector<Want> &wants)
    {
        FileSumsBegin(Collect, TRUE);
        for (size_t i = 0; i < wants.size(); i++) {
            g_fInQueue = true;
            if (wants[i].fFile)
                FileSumsQueue(wants[i].text.c_str(), (ULONG)i);
            else
                FileSumsMark(wants[i].text.c_str(), (ULONG)i);
            g_fInQueue = false;
        }
        FileSumsEnd();

        ASSERT_EQ(g_got.size(), wants.size());
        for (size_t i = 0; i < wants.size(); i++) {
            SCOPED_TRACE(wants[i].text.substr(0, 60) + " at " + std::to_string(i));
            EXPECT_EQ(g_got[i].ulTag, (ULONG)i);
            EXPECT_EQ(g_got[i].text, wants[i].text.substr(0, FILESUMS_TEXT_MAX - 1));
            EXPECT_EQ(g_got[i].fFile, wants[i].fFile);
            EXPECT_EQ(g_got[i].fOpened, wants[i].fOpened);
            EXPECT_EQ(g_got[i].llSize, wants[i].llSize);
            EXPECT_EQ(g_got[i].ulCrc, wants[i].ulCrc);
            EXPECT_EQ(g_got[i].ulRc, wants[i].ulRc);
        }
        /* One thread: every entry came back inside its own queue call. */
        if (std::string(GetParam()) == "1") {
            EXPECT_EQ(g_cInsideQueue, (int)wants.size());
        }
    }

    TempTree tree;
};

std::string ThreadsName(const ::testing::TestParamInfo<const char *> &info)
{
    return std::string("Threads") + info.param;
}

INSTANTIATE_TEST_SUITE_P(Modes, FileSumsTest, ::testing::Values("1", "2", "4", "16"), ThreadsName);

}  // namespace

/* Known answers and random split points, empty parts included. */
TEST(Crc32CombineTest, JoinsPiecesToTheWholeCrc)
{
    Crc32BuildTables();
    EXPECT_EQ(Crc32Combine(CrcOf("1234"), CrcOf("56789"), 5), 0xCBF43926u);
    EXPECT_EQ(Crc32Combine(CrcOf(""), CrcOf("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Combine(CrcOf("123456789"), CrcOf(""), 0), 0xCBF43926u);

    std::string data = RandomBytes(1 << 20, 7);
    std::mt19937 gen(11);
    for (int i = 0; i < 50; i++) {
        size_t cut = gen() % (data.size() + 1);
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::string a = data.substr(0, cut), b = data.substr(cut);
        EXPECT_EQ(Crc32Combine(CrcOf(a), CrcOf(b), b.size()), CrcOf(data));
    }
}

/* Sizes around the read buffer and the piece size, a missing file and a
 * directory (neither opens: size 0, and the open's code), marks between
 * them. */
TEST_P(FileSumsTest, EntriesComeBackInOrderWithTheirSizeAndCrc)
{
    const size_t cbPiece = (size_t)FILESUMS_PIECE;
    std::vector<Want> wants = {
        File("d/empty", ""),
        {"a mark first", false, false, 0, 0},
        File("d/one", "x"),
        File("d/block", RandomBytes(256 << 10, 1)),            /* exactly the buffer */
        File("d/block+1", RandomBytes((256 << 10) + 1, 2)),
        File("d/odd", RandomBytes(1000003, 3)),
        File("d/below-split", RandomBytes((size_t)FILESUMS_SPLIT - 1, 4)),
        {"", false, false, 0, 0},
        File("d/split-exact", RandomBytes((size_t)FILESUMS_SPLIT, 5)),   /* whole pieces */
        File("d/split-tail", RandomBytes((size_t)FILESUMS_SPLIT + cbPiece + 5, 6)),
        File("d/digits", "123456789"),
        {"T:\\d/missing", true, false, 0, 0, ERROR_FILE_NOT_FOUND},
        {"WRONG DATA of a record", false, false, 0, 0},
    };
    tree.Mkdir("d/sub");
    wants.push_back({"T:\\d/sub", true, false, 0, 0, ERROR_ACCESS_DENIED});
    wants.push_back(File("d/last", "last"));
    QueueAndCheck(wants);
}

/* More entries than the window holds, files and marks: queueing waits for
 * the oldest, and nothing is lost or reordered. */
TEST_P(FileSumsTest, FullWindowHoldsBackWithoutLoss)
{
    std::vector<Want> wants;
    for (int i = 0; i < FILESUMS_WINDOW * 3 + 7; i++) {
        if (i % 97 == 5)
            wants.push_back({"mark " + std::to_string(i), false, false, 0, 0});
        else
            wants.push_back(File("many/f" + std::to_string(i),
                                 RandomBytes((size_t)(i * 37 % 5000), (unsigned)i)));
    }
    QueueAndCheck(wants);
}

/* The first file of the run holds its worker until the caller has filled
 * the window behind it (a deadline is only the fail-safe); on the queueing
 * thread itself, which may take it while it waits, it does not wait. */
struct WindowHold {
    std::mutex m;
    std::condition_variable cv;
    std::thread::id idQueuer;
    int cQueued = 0;
};
WindowHold *g_pHold;

void HoldTillWindowFull(PCSZ pszPath)
{
    WindowHold &h = *g_pHold;
    if (strstr(pszPath, "held") == nullptr || std::this_thread::get_id() == h.idQueuer)
        return;
    std::unique_lock<std::mutex> lk(h.m);
    h.cv.wait_for(lk, std::chrono::seconds(10), [&h] { return h.cQueued >= FILESUMS_WINDOW; });
}

/* Texts of every length up to the cut and past it, many times the room
 * the window's texts share, behind a file that keeps the window full:
 * each text comes back whole (or cut) in its place, none written over by
 * a later one. */
TEST_P(FileSumsTest, TextsOfEveryLengthComeBackWholeWithTheWindowFull)
{
    WindowHold hold;
    hold.idQueuer = std::this_thread::get_id();
    g_pHold = &hold;
    std::vector<Want> wants;
    wants.push_back(File("held", "the file that holds the window"));
    for (int i = 1; i < FILESUMS_WINDOW * 4; i++) {
        /* Every fourth of every length; the rest near the longest, so the
         * window's texts fill most of their room. */
        size_t cch = i % 4 == 0 ? (size_t)(i * 131) % (FILESUMS_TEXT_MAX + 40) + 1
                                : (size_t)(FILESUMS_TEXT_MAX - 1 - i * 7 % 64);
        std::string text(cch, (char)('a' + i % 26));
        text.replace(0, std::min(cch, (size_t)8), std::to_string(i).substr(0, std::min(cch, (size_t)8)));
        if (i % 50 == 7)
            wants.push_back({"T:\\" + text.substr(0, 200), true, false, 0, 0, ERROR_FILE_NOT_FOUND});
        else
            wants.push_back({text, false, false, 0, 0});
    }
    SumFileHookAfterOpen(HoldTillWindowFull);
    FileSumsBegin(Collect, FALSE);
    for (size_t i = 0; i < wants.size(); i++) {
        {
            std::lock_guard<std::mutex> lk(hold.m);
            hold.cQueued = (int)i;
        }
        hold.cv.notify_all();
        if (wants[i].fFile)
            FileSumsQueue(wants[i].text.c_str(), (ULONG)i);
        else
            FileSumsMark(wants[i].text.c_str(), (ULONG)i);
    }
    FileSumsEnd();
    SumFileHookAfterOpen(nullptr);

    ASSERT_EQ(g_got.size(), wants.size());
    for (size_t i = 0; i < wants.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_got[i].ulTag, (ULONG)i);
        ASSERT_EQ(g_got[i].text, wants[i].text.substr(0, FILESUMS_TEXT_MAX - 1));
        EXPECT_EQ(g_got[i].fOpened, wants[i].fOpened);
    }
}

/* A path or a text too long for an entry: the path is not opened (cut, it
 * would name another file), the text comes back cut. */
TEST_P(FileSumsTest, TooLongPathIsNotOpenedAndTextIsCut)
{
    std::string longName(FILESUMS_TEXT_MAX, 'n');
    tree.Write("short", "a file that the cut path would name");
    std::string cutToShort = "T:\\short" + std::string(FILESUMS_TEXT_MAX, '/');
    QueueAndCheck({
        {"T:\\" + longName, true, false, 0, 0, ERROR_FILENAME_EXCED_RANGE},
        {cutToShort, true, false, 0, 0, ERROR_FILENAME_EXCED_RANGE},
        {std::string(2 * FILESUMS_TEXT_MAX, 'm'), false, false, 0, 0},
        File("after", "after"),
    });
}

/* KARVEX_THREADS chooses the threads, up to the maximum; what is not a
 * number from 1 up leaves the default, the processors the process may run
 * on.  The budget is read once: a process that changes the variable after
 * the first ask keeps the first answer, so one job's readers and listers
 * and the next job's see the same budget.  Each row runs in a process of
 * its own, which exits with the budget it saw (100: it changed). */
TEST(FileSumsThreadsTest, EnvironmentChoosesTheThreadsOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ULONG cCpu = 0;
    ASSERT_EQ(DosQuerySysInfo(QSV_NUMPROCESSORS, QSV_NUMPROCESSORS, &cCpu, sizeof cCpu), NO_ERROR);
    ULONG ulDefault = cCpu > FILESUMS_MAX_THREADS ? FILESUMS_MAX_THREADS : cCpu;
    struct { const char *value; int expect; } cases[] = {
        {"1", 1}, {"2", 2}, {"7", 7}, {"12", 12}, {"999", FILESUMS_MAX_THREADS},
        {"0", -1}, {"-3", -1}, {"two", -1}, {"3x", -1}, {"", -1}, {nullptr, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("KARVEX_THREADS=") + (c.value != nullptr ? c.value : "(unset)"));
        int iWant = c.expect < 0 ? (int)ulDefault : c.expect;
        EXPECT_EXIT(
            {
                if (c.value != nullptr)
                    setenv("KARVEX_THREADS", c.value, 1);
                else
                    unsetenv("KARVEX_THREADS");
                ULONG ul = FileSumsThreads();
                setenv("KARVEX_THREADS", ul == 3 ? "5" : "3", 1);
                exit(FileSumsThreads() == ul ? (int)ul : 100);
            },
            ::testing::ExitedWithCode(iWant), "");
    }
}

/* ---- A large file that changes while its pieces are read ---------------- */

/* A file of several pieces queued while a writer changes it, then the file
 * as the writer left it.  Every state the file passes through is a prefix
 * of its final content when the writer only appends; the CRC and size
 * recorded must be those of one such prefix, however the pieces met it. */
class FileSumsChangingTest : public FileSumsTest {
protected:
    /* Runs the writer from just before the file is queued until the run
     * has ended, and returns the one entry. */
    Got SumWhile(const std::string &rel, void (*pfnWriter)(const std::string &, std::atomic<bool> *))
    {
        std::atomic<bool> fStop(false);
        std::string host = tree.Path(rel);
        std::thread writer(pfnWriter, host, &fStop);
        FileSumsBegin(Collect, TRUE);
        FileSumsQueue(("T:\\" + rel).c_str(), 0);
        FileSumsEnd();
        fStop.store(true);
        writer.join();
        EXPECT_EQ(g_got.size(), 1u);
        return g_got.empty() ? Got{} : g_got[0];
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, FileSumsChangingTest, ::testing::Values("1", "4"), ThreadsName);

void Appender(const std::string &host, std::atomic<bool> *pfStop)
{
    std::string chunk(64 << 10, 'g');
    for (int i = 0; i < 256 && !pfStop->load(); i++) {
        int fd = open(host.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0)
            return;
        ssize_t cb = write(fd, chunk.data(), chunk.size());
        close(fd);
        if (cb != (ssize_t)chunk.size())
            return;
    }
}

TEST_P(FileSumsChangingTest, GrowingFileGivesTheCrcOfAPrefix)
{
    const size_t cbStart = (size_t)FILESUMS_SPLIT + 3 * (size_t)FILESUMS_PIECE + 12345;
    tree.Write("big", RandomBytes(cbStart, 21));
    Got got = SumWhile("big", Appender);
    std::string now = tree.Read("big");
    ASSERT_TRUE(got.fOpened);
    ASSERT_GE(got.llSize, (LONGLONG)cbStart);
    ASSERT_LE(got.llSize, (LONGLONG)now.size());
    EXPECT_EQ(got.ulCrc, CrcOf(now.substr(0, (size_t)got.llSize)))
        << "size " << got.llSize << " of " << now.size();
}

void Cutter(const std::string &host, std::atomic<bool> *pfStop)
{
    /* Cut at a piece and a half, once, soon after the read begins. */
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!pfStop->load())
        (void)truncate(host.c_str(), (off_t)(FILESUMS_PIECE + FILESUMS_PIECE / 2));
}

TEST_P(FileSumsChangingTest, FileCutWhileReadGivesTheCrcOfWhatWasRead)
{
    const size_t cbStart = (size_t)FILESUMS_SPLIT * 2;
    std::string content = RandomBytes(cbStart, 22);
    tree.Write("big", content);
    Got got = SumWhile("big", Cutter);
    ASSERT_TRUE(got.fOpened);
    ASSERT_LE(got.llSize, (LONGLONG)cbStart);
    /* Whatever was read is the file's bytes from the start, none after a
     * place that read short. */
    EXPECT_EQ(got.ulCrc, CrcOf(content.substr(0, (size_t)got.llSize))) << "size " << got.llSize;
}

/* ---- A large file whose name comes to another file while it is read ----- */

/* A sparse file of cb bytes with a byte of its own at every piece, so that
 * two such files differ in each piece; its content comes back. */
std::string WriteSparse(const std::string &host, size_t cb, char chMark)
{
    std::string content(cb, '\0');
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << host;
    if (fd < 0)
        return content;
    EXPECT_EQ(ftruncate(fd, (off_t)cb), 0);
    for (size_t off = 100; off < cb; off += (size_t)FILESUMS_PIECE) {
        content[off] = chMark;
        EXPECT_EQ(pwrite(fd, &chMark, 1, (off_t)off), 1);
    }
    close(fd);
    return content;
}

/* What the hook does to the file just opened, once; host paths of the file
 * and of the other one beside it. */
struct Swap {
    const char *pszWhat;
    void (*pfnDo)(const std::string &sFile, const std::string &sOther);
};

std::string g_sSwapFile, g_sSwapOther;
void (*g_pfnSwap)(const std::string &, const std::string &);

void SwapOnce(PCSZ pszPath)
{
    (void)pszPath;
    if (g_pfnSwap == nullptr)
        return;
    g_pfnSwap(g_sSwapFile, g_sSwapOther);
    g_pfnSwap = nullptr;
}

const Swap kSwaps[] = {
    {"exchanged with another file",
     [](const std::string &sFile, const std::string &sOther) {
         EXPECT_EQ(renameat2(AT_FDCWD, sFile.c_str(), AT_FDCWD, sOther.c_str(), RENAME_EXCHANGE), 0);
     }},
    {"replaced by another file",
     [](const std::string &sFile, const std::string &sOther) {
         EXPECT_EQ(rename(sOther.c_str(), sFile.c_str()), 0);
     }},
    {"renamed away",
     [](const std::string &sFile, const std::string &sOther) {
         EXPECT_EQ(rename(sFile.c_str(), (sOther + ".away").c_str()), 0);
     }},
};

/* The name of a large file is given to another file (or to none) just
 * after its first open, before any piece is offered: every piece then
 * opens by the name what the first open did not find.  The record must be
 * the size and CRC of the file opened first, as one reader gives them,
 * whichever way the host opens. */
TEST_P(FileSumsChangingTest, NameGivenToAnotherFileGivesTheFirstFilesCrc)
{
    const ULONG aflWays[] = {0, HOST_WITHOUT_OPENAT2, HOST_WITHOUT_PROC};
    for (const Swap &swap : kSwaps) {
        for (ULONG flWithout : aflWays) {
            SCOPED_TRACE(std::string(swap.pszWhat) + ", without " + std::to_string(flWithout));
            g_sSwapFile = tree.Path("big");
            g_sSwapOther = tree.Path("other");
            std::string first = WriteSparse(g_sSwapFile, (size_t)FILESUMS_SPLIT + 2 * (size_t)FILESUMS_PIECE + 7, 'a');
            WriteSparse(g_sSwapOther, (size_t)FILESUMS_SPLIT + 4 * (size_t)FILESUMS_PIECE, 'b');
            g_got.clear();
            g_pfnSwap = swap.pfnDo;
            HostForceWithout(flWithout);
            SumFileHookAfterOpen(SwapOnce);
            FileSumsBegin(Collect, TRUE);
            FileSumsQueue("T:\\big", 0);
            FileSumsEnd();
            SumFileHookAfterOpen(nullptr);
            HostForceWithout(0);
            EXPECT_EQ(g_pfnSwap, nullptr) << "the hook never ran";
            ASSERT_EQ(g_got.size(), 1u);
            EXPECT_TRUE(g_got[0].fOpened);
            EXPECT_EQ(g_got[0].ulRc, (ULONG)NO_ERROR);
            EXPECT_EQ(g_got[0].llSize, (LONGLONG)first.size());
            EXPECT_EQ(g_got[0].ulCrc, CrcOf(first));
            unlink(g_sSwapFile.c_str());
            unlink(g_sSwapOther.c_str());
            unlink((g_sSwapOther + ".away").c_str());
        }
    }
}

/* ---- Runs of files, slow files and the bound on readers ----------------- */

namespace {

/* The number in a test file's name, "T:\\b/f12slow": 12. */
int IndexOf(PCSZ pszPath)
{
    const char *psz = strrchr(pszPath, 'f');
    return psz != nullptr ? atoi(psz + 1) : -1;
}

/* Readers held in SumOpen's hook: how many were inside at once, at most,
 * and whether a reader opened in a file table of its own.  A reader of a
 * file from kCrowdFrom on waits there until iRelease are inside together
 * (or the fail-safe deadline), once; later ones pass straight through.  The
 * files before kCrowdFrom are read freely while the queue fills, so that
 * the workers awake grow with the files waiting. */
const int kCrowdFrom = 1000;
struct Crowd {
    std::mutex m;
    std::condition_variable cv;
    int cInside = 0, cMost = 0, iRelease = 0;
    bool fReleased = false, fOwnTable = false;
    std::chrono::steady_clock::time_point tDeadline;
};
Crowd *g_pCrowd;

void CrowdIn(PCSZ pszPath)
{
    Crowd &c = *g_pCrowd;
    std::unique_lock<std::mutex> lk(c.m);
    if (IndexOf(pszPath) < kCrowdFrom)
        return;
    c.fOwnTable = c.fOwnTable || HostOwnsFileTable();
    c.cMost = std::max(c.cMost, ++c.cInside);
    if (c.cInside >= c.iRelease)
        c.fReleased = true;
    c.cv.notify_all();
    if (!c.cv.wait_until(lk, c.tDeadline, [&c] { return c.fReleased; }))
        c.fReleased = true;
    c.cInside--;
}

/* A file whose name ends in "slow" waits in SumOpen's hook until a file
 * queued kSlowLead or more entries after it has opened on another thread
 * (a deadline is only the fail-safe): later files are then done before it,
 * by other workers, and it must still come back in its place. */
const int kSlowLead = 40;       /* past one worker's run, FILESUMS_TAKE */
struct Overtake {
    std::mutex m;
    std::condition_variable cv;
    int iNewestOpened = -1;
    int cOvertaken = 0;
    std::chrono::steady_clock::time_point tDeadline;
};
Overtake *g_pOvertake;

void SlowSome(PCSZ pszPath)
{
    Overtake &o = *g_pOvertake;
    int i = IndexOf(pszPath);
    std::unique_lock<std::mutex> lk(o.m);
    o.iNewestOpened = std::max(o.iNewestOpened, i);
    o.cv.notify_all();
    size_t cch = strlen(pszPath);
    if (cch < 4 || strcmp(pszPath + cch - 4, "slow") != 0)
        return;
    if (o.cv.wait_until(lk, o.tDeadline, [&o, i] { return o.iNewestOpened >= i + kSlowLead; }))
        o.cOvertaken++;
}

}  // namespace

/* Some files are held until files well after them were opened by other
 * workers, so runs finish out of order: every entry still comes back in
 * queue order with its own size and CRC, marks among them. */
TEST_P(FileSumsTest, SlowFilesComeBackInTheirPlace)
{
    if (atoi(GetParam()) < 4)
        GTEST_SKIP() << "a slow file waits for another worker to open a later one";
    std::vector<Want> wants;
    for (int i = 0; i < 3000; i++) {
        if (i % 211 == 7)
            wants.push_back({"mark " + std::to_string(i), false, false, 0, 0});
        else
            wants.push_back(File("s/f" + std::to_string(i) + (i % 97 == 3 ? "slow" : ""),
                                 RandomBytes((size_t)(i * 53 % 3000), (unsigned)i + 100)));
    }
    Overtake overtake;
    overtake.tDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    g_pOvertake = &overtake;
    SumFileHookAfterOpen(SlowSome);
    QueueAndCheck(wants);
    SumFileHookAfterOpen(nullptr);
    EXPECT_GT(overtake.cOvertaken, 0) << "no slow file was overtaken: the test shows nothing";
}

/* Runs of small files with large ones among them, each of more pieces than
 * there are workers, two in a row and one last: every large file is joined
 * whole before it comes back, and the small files around them come back in
 * order. */
TEST_P(FileSumsTest, LargeFilesInRunsJoinWholeWithMorePiecesThanWorkers)
{
    const size_t cbLarge = (size_t)FILESUMS_SPLIT * 5 + 777;     /* 21 pieces */
    std::vector<Want> wants;
    auto addSmall = [&](int iFrom, int cFiles) {
        for (int i = iFrom; i < iFrom + cFiles; i++)
            wants.push_back(File("r/f" + std::to_string(i), RandomBytes((size_t)(i * 31 % 2000), (unsigned)i)));
    };
    auto addLarge = [&](const std::string &rel, char chMark) {
        std::string content = WriteSparse(tree.Path(rel), cbLarge, chMark);
        wants.push_back({"T:\\" + rel, true, true, (LONGLONG)content.size(), CrcOf(content)});
    };
    addSmall(0, 600);
    addLarge("r/large1", 'p');
    addLarge("r/large2", 'q');
    wants.push_back({"between", false, false, 0, 0});
    addSmall(600, 300);
    addLarge("r/large3", 'r');      /* last: nothing after it to wait for */
    QueueAndCheck(wants);
}

/* A worker with a file table of its own opens on nobody's lock, so the
 * bound on whole-file readers does not hold it: more than
 * FILESUMS_FILE_READERS read at once.  Threads that share the process's
 * table (every worker here when they are kept on it, as in the thread
 * sanitizer's build) still read FILESUMS_FILE_READERS at once, and no more. */
TEST(FileSumsReadersTest, BoundHoldsOnlyThreadsThatShareTheFileTable)
{
#if defined(__SANITIZE_THREAD__)
    /* Its build keeps every table shared, and its slow thread start can
     * leave fewer workers awake than the bound when the first readers are
     * held: the count says nothing there.  The release and address
     * sanitizer builds check both cases. */
    GTEST_SKIP() << "every table is shared in the thread sanitizer's build";
#endif
    TempTree tree;
    setenv("OS2_DRIVE_T", tree.Root().c_str(), 1);
    setenv("KARVEX_THREADS", "16", 1);
    HostThreadBudgetReset();
    Crc32BuildTables();
    std::vector<std::string> names;
    for (int i = 0; i < 3 * kCrowdFrom; i++) {
        tree.Write("b/f" + std::to_string(i), std::string((size_t)(i % 700), 'b'));
        names.push_back("T:\\b/f" + std::to_string(i));
    }
    for (bool fShared : {false, true}) {
        SCOPED_TRACE(fShared ? "tables kept shared" : "tables as the host gives");
        Crowd crowd;
        crowd.iRelease = fShared ? FILESUMS_FILE_READERS : FILESUMS_FILE_READERS + 2;
        crowd.tDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        g_pCrowd = &crowd;
        HostFileTablesShared(fShared);
        /* A read held in the hook takes as long as a device's: it must not
         * free its worker from the bound. */
        HostReadsFromCacheForce(true);
        SumFileHookAfterOpen(CrowdIn);
        g_got.clear();
        FileSumsBegin(Collect, TRUE);
        for (const std::string &name : names)
            FileSumsQueue(name.c_str(), 0);
        FileSumsEnd();
        SumFileHookAfterOpen(nullptr);
        HostReadsFromCacheForce(false);
        HostFileTablesShared(false);
        EXPECT_EQ(g_got.size(), names.size());
        if (crowd.fOwnTable) {
            EXPECT_GT(crowd.cMost, FILESUMS_FILE_READERS);
        } else {
            EXPECT_EQ(crowd.cMost, FILESUMS_FILE_READERS);
        }
        if (fShared) {
            EXPECT_FALSE(crowd.fOwnTable);
        }
        if (!fShared) {
            EXPECT_TRUE(crowd.fOwnTable) << "no worker got a table of its own";
        }
    }
    unsetenv("KARVEX_THREADS");
}

/*
 * The bounds of a drive: a drive exists only while its setting names a
 * folder, and no path leaves its drive by way of a symbolic link.  Each
 * row is checked through every call that takes a path (search, path
 * information, stat, stream open, handle open, directory creation), since
 * each one could open the host path on its own.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "crt.h"
#include "doscalls.h"
#include "dosfile.h"
#include "host_fixture.h"
#include "kitext.h"
#include "open_ways.h"

using karvex_test::ForcedWay;
using karvex_test::HostFixture;
using karvex_test::kOpenWays;

namespace {

class DriveBoundsTest : public HostFixture {
protected:
    /* The names one search of pszSpec lists, files and folders alike. */
    std::vector<std::string> Listed(const char *pszSpec)
    {
        std::vector<std::string> names;
        HDIR hdir = HDIR_CREATE;
        FILEFINDBUF3 buf;
        ULONG c = 1;
        APIRET rc = DosFindFirst(pszSpec, &hdir, FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM, &buf,
                                 sizeof buf, &c, FIL_STANDARD);
        while (rc == NO_ERROR) {
            names.push_back(buf.achName);
            rc = DosFindNext(hdir, &buf, sizeof buf, &c);
        }
        DosFindClose(hdir);
        EXPECT_EQ(rc, (APIRET)ERROR_NO_MORE_FILES) << pszSpec;
        return names;
    }

    /* DosOpen's return code for reading pszPath; the handle is closed. */
    static APIRET OpenRc(const char *pszPath)
    {
        HFILE hf;
        ULONG ulAction;
        APIRET rc = DosOpen(pszPath, &hf, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                            OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr);
        if (rc == NO_ERROR)
            DosClose(hf);
        return rc;
    }

    /* True when a "rb" stream opens; the stream is closed. */
    static bool StreamOpens(const char *pszPath)
    {
        FILE *pf = CrtFopen(pszPath, "rb");
        if (pf == nullptr)
            return false;
        fclose(pf);
        return true;
    }

    /* At most cbMax bytes read through a handle, and through a "rb" stream,
     * of pszPath: *pfOpened tells whether each opened. */
    static std::string HandleBytes(const char *pszPath, size_t cbMax, bool *pfOpened)
    {
        HFILE hf;
        ULONG ulAction;
        *pfOpened = DosOpen(pszPath, &hf, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                            OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr) == NO_ERROR;
        if (!*pfOpened)
            return std::string();
        std::string s(cbMax, '\0');
        ULONG cb = 0;
        EXPECT_EQ(DosRead(hf, s.data(), (ULONG)cbMax, &cb), (APIRET)NO_ERROR);
        DosClose(hf);
        return s.substr(0, cb);
    }

    static std::string StreamBytes(const char *pszPath, size_t cbMax, bool *pfOpened)
    {
        FILE *pf = CrtFopen(pszPath, "rb");
        *pfOpened = pf != nullptr;
        if (pf == nullptr)
            return std::string();
        std::string s(cbMax, '\0');
        size_t cb = fread(s.data(), 1, cbMax, pf);
        fclose(pf);
        return s.substr(0, cb);
    }
};

/* ---- A drive exists only while its setting names a folder ------------- */

TEST_F(DriveBoundsTest, DriveExistsOnlyWhenItsSettingNamesAFolder)
{
    m_tree.Write("folder/f.txt", "x");
    m_tree.Write("plain-file", "x");
    ASSERT_EQ(symlink(P("folder").c_str(), P("link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink(P("plain-file").c_str(), P("link-to-file").c_str()), 0);
    struct Case {
        const char *why;
        const char *pszSetting;     /* nullptr: unset; else a name in the tree, "" empty */
        bool fExists;
    };
    const Case cases[] = {
        {"unset: C: is the host root", nullptr, true},
        {"a folder", "folder", true},
        {"a link to a folder", "link-to-folder", true},
        {"set but empty", "", false},
        {"a file", "plain-file", false},
        {"a link to a file", "link-to-file", false},
        {"a folder that does not exist", "missing", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.pszSetting == nullptr)
            unsetenv("OS2_DRIVE_C");
        else if (*c.pszSetting == '\0')
            setenv("OS2_DRIVE_C", "", 1);
        else
            MapDrive('C', c.pszSetting);
        Chdir("cwd");           /* on no drive, so that C: is not current */

        FILESTATUS3 fs;
        FSALLOCATE fsa;
        APIRET rcRoot = DosQueryPathInfo("C:\\", FIL_STANDARD, &fs, sizeof fs);
        APIRET rcFs = DosQueryFSInfo(3, FSIL_ALLOC, &fsa, sizeof fsa);
        HDIR hdir = HDIR_CREATE;
        FILEFINDBUF3 buf;
        ULONG cFound = 1;
        APIRET rcFind = DosFindFirst("C:\\*", &hdir, FILE_DIRECTORY, &buf, sizeof buf, &cFound,
                                     FIL_STANDARD);
        if (rcFind == NO_ERROR)
            DosFindClose(hdir);
        CRTSTAT st;
        if (c.fExists) {
            EXPECT_EQ(rcRoot, (APIRET)NO_ERROR);
            EXPECT_EQ(fs.attrFile & FILE_DIRECTORY, (ULONG)FILE_DIRECTORY);
            EXPECT_EQ(rcFs, (APIRET)NO_ERROR);
            EXPECT_EQ(rcFind, (APIRET)NO_ERROR);
            EXPECT_EQ(CrtStat("C:\\", &st), 0);
            continue;
        }
        EXPECT_EQ(rcRoot, (APIRET)ERROR_INVALID_DRIVE);
        EXPECT_EQ(rcFs, (APIRET)ERROR_INVALID_DRIVE);
        EXPECT_EQ(rcFind, (APIRET)ERROR_INVALID_DRIVE);
        EXPECT_EQ(DosQueryPathInfo("C:\\f.txt", FIL_STANDARD, &fs, sizeof fs),
                  (APIRET)ERROR_INVALID_DRIVE);
        EXPECT_EQ(OpenRc("C:\\f.txt"), (APIRET)ERROR_INVALID_DRIVE);
        EXPECT_EQ(DosCreateDir("C:\\new", nullptr), (APIRET)ERROR_INVALID_DRIVE);
        EXPECT_NE(CrtStat("C:\\", &st), 0);
        errno = 0;
        EXPECT_EQ(CrtFopen("C:\\made.txt", "w"), nullptr);
        EXPECT_EQ(errno, ENOENT);
        /* Nothing was made in the working directory, on the host root or
         * beside the setting's file. */
        EXPECT_FALSE(m_tree.Exists("cwd/new"));
        EXPECT_FALSE(m_tree.Exists("cwd/made.txt"));
        EXPECT_FALSE(m_tree.Exists("missing"));
        EXPECT_NE(access("/made.txt", F_OK), 0);
    }
}

/* ---- Links are followed only while they stay on the drive ------------- */

TEST_F(DriveBoundsTest, LinksAreFollowedOnlyInsideTheDrive)
{
    m_tree.Write("outside.txt", "outside");
    m_tree.Write("outside-dir/inner.txt", "outside");
    m_tree.Write("e/file.txt", "drive E:");
    m_tree.Write("d/L/file.txt", "inside");
    m_tree.Write("d/L/sub/deep.txt", "inside");
    MapDrive('D', "d");
    MapDrive('E', "e");
    struct Link {
        const char *pszName;        /* in d/L */
        std::string sTarget;
    };
    const Link links[] = {
        {"in-relative", "file.txt"},
        {"in-absolute", P("d/L/file.txt")},
        {"in-dotdot", "../L/sub/deep.txt"},
        {"out-absolute", P("outside.txt")},
        {"out-dotdot", "../../outside.txt"},
        {"out-other-drive", P("e/file.txt")},
        {"out-endless", "/proc/self/pagemap"},
        {"dangling", "nowhere"},
        {"dir-in", "sub"},
        {"dir-out", P("outside-dir")},
        {"chain-in", "in-relative"},
        {"chain-out", "out-absolute"},
        {"chain-out-dir", "dir-out/inner.txt"},
        {"loop1", "loop2"},
        {"loop2", "loop1"},
    };
    for (const Link &l : links)
        ASSERT_EQ(symlink(l.sTarget.c_str(), P(std::string("d/L/") + l.pszName).c_str()), 0)
            << l.pszName;

    for (const auto &way : kOpenWays) {
        ForcedWay forced(way);
        SCOPED_TRACE(way.pszWhy);
        EXPECT_EQ(Listed("D:\\L\\*"),
                  std::vector<std::string>({".", "..", "chain-in", "file.txt", "in-absolute",
                                            "in-dotdot", "in-relative", "sub"}));

        struct Case {
            const char *pszPath;
            APIRET rc;                  /* of DosOpen and DosQueryPathInfo */
        };
        const Case cases[] = {
            {"D:\\L\\in-relative", NO_ERROR},
            {"D:\\L\\in-absolute", NO_ERROR},
            {"D:\\L\\IN-DOTDOT", NO_ERROR},
            {"D:\\L\\dir-in\\deep.txt", NO_ERROR},
            {"D:\\L\\out-absolute", ERROR_FILE_NOT_FOUND},
            {"D:\\L\\out-dotdot", ERROR_FILE_NOT_FOUND},
            {"D:\\L\\Out-Dotdot", ERROR_FILE_NOT_FOUND},
            {"D:\\L\\out-other-drive", ERROR_FILE_NOT_FOUND},
            {"D:\\L\\out-endless", ERROR_FILE_NOT_FOUND},
            {"D:\\L\\dangling", ERROR_FILE_NOT_FOUND},
            {"D:\\L\\chain-in", NO_ERROR},
            {"D:\\L\\chain-out", ERROR_FILE_NOT_FOUND},
            {"D:\\L\\chain-out-dir", ERROR_FILE_NOT_FOUND},
            {"D:\\L\\dir-out\\inner.txt", ERROR_PATH_NOT_FOUND},
            {"D:\\L\\DIR-OUT\\Inner.txt", ERROR_PATH_NOT_FOUND},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.pszPath);
            FILESTATUS3 fs;
            CRTSTAT st;
            EXPECT_EQ(OpenRc(c.pszPath), c.rc);
            EXPECT_EQ(DosQueryPathInfo(c.pszPath, FIL_STANDARD, &fs, sizeof fs), c.rc);
            EXPECT_EQ(StreamOpens(c.pszPath), c.rc == NO_ERROR);
            EXPECT_EQ(CrtStat(c.pszPath, &st) == 0, c.rc == NO_ERROR);
        }
    }

    /* Nothing is written or made at the far end of a link either. */
    EXPECT_EQ(CrtFopen("D:\\L\\out-absolute", "w"), nullptr);
    EXPECT_EQ(CrtFopen("D:\\L\\out-absolute", "a"), nullptr);
    EXPECT_EQ(CrtFopen("D:\\L\\dangling", "w"), nullptr);
    EXPECT_EQ(CrtFopen("D:\\L\\dir-out\\new.txt", "w"), nullptr);
    EXPECT_EQ(DosCreateDir("D:\\L\\dir-out\\newdir", nullptr), (APIRET)ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(m_tree.Read("outside.txt"), "outside");
    EXPECT_FALSE(m_tree.Exists("d/L/nowhere"));
    EXPECT_FALSE(m_tree.Exists("outside-dir/new.txt"));
    EXPECT_FALSE(m_tree.Exists("outside-dir/newdir"));
}

/* A drive whose root is itself reached through a link: links that stay
 * below that root are still the drive's, whichever way they name it. */
TEST_F(DriveBoundsTest, DriveRootReachedThroughALink)
{
    m_tree.Write("real/file.txt", "inside");
    m_tree.Write("outside.txt", "outside");
    ASSERT_EQ(symlink(P("real").c_str(), P("alias").c_str()), 0);
    ASSERT_EQ(symlink(P("alias/file.txt").c_str(), P("real/by-alias").c_str()), 0);
    ASSERT_EQ(symlink(P("real/file.txt").c_str(), P("real/by-real").c_str()), 0);
    ASSERT_EQ(symlink("../outside.txt", P("real/out").c_str()), 0);
    MapDrive('D', "alias");

    EXPECT_EQ(Listed("D:\\*"), std::vector<std::string>({"by-alias", "by-real", "file.txt"}));
    EXPECT_EQ(OpenRc("D:\\by-alias"), (APIRET)NO_ERROR);
    EXPECT_EQ(OpenRc("D:\\FILE.TXT"), (APIRET)NO_ERROR);
    EXPECT_EQ(OpenRc("D:\\out"), (APIRET)ERROR_FILE_NOT_FOUND);
}

/* A drive root that is a link turned to another folder while the kit
 * runs: each link is checked against the folder the root names now, and
 * what opens through a link is the file at its end. */
TEST_F(DriveBoundsTest, DriveRootTurnedToAnotherFolder)
{
    m_tree.Write("first/file.txt", "first");
    m_tree.Write("second/file.txt", "second");
    ASSERT_EQ(symlink(P("first/file.txt").c_str(), P("first/to-first").c_str()), 0);
    ASSERT_EQ(symlink(P("first/file.txt").c_str(), P("second/to-first").c_str()), 0);
    ASSERT_EQ(symlink(P("second/file.txt").c_str(), P("first/to-second").c_str()), 0);
    ASSERT_EQ(symlink(P("second/file.txt").c_str(), P("second/to-second").c_str()), 0);
    ASSERT_EQ(mkfifo(P("first/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("pipe", P("first/to-pipe").c_str()), 0);
    ASSERT_EQ(symlink(P("first").c_str(), P("root").c_str()), 0);
    MapDrive('D', "root");

    struct Case {
        const char *pszTurn;        /* the folder the root link names */
        const char *pszPath;
        APIRET rc;
        const char *pszContent;     /* read through the handle */
    };
    const Case cases[] = {
        {"first", "D:\\to-first", NO_ERROR, "first"},
        {"first", "D:\\to-second", ERROR_FILE_NOT_FOUND, nullptr},
        {"first", "D:\\to-pipe", ERROR_ACCESS_DENIED, nullptr},
        {"second", "D:\\to-first", ERROR_FILE_NOT_FOUND, nullptr},
        {"second", "D:\\TO-SECOND", NO_ERROR, "second"},
        {"first", "D:\\To-First", NO_ERROR, "first"},
    };
    for (const auto &way : kOpenWays) {
        ForcedWay forced(way);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(way.pszWhy) + ", " + c.pszTurn + " " + c.pszPath);
            ASSERT_EQ(unlink(P("root").c_str()), 0);
            ASSERT_EQ(symlink(P(c.pszTurn).c_str(), P("root").c_str()), 0);
            HFILE hf;
            ULONG ulAction;
            APIRET rc = DosOpen(c.pszPath, &hf, &ulAction, 0, FILE_NORMAL,
                                OPEN_ACTION_OPEN_IF_EXISTS,
                                OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr);
            EXPECT_EQ(rc, c.rc);
            if (rc == NO_ERROR) {
                char ach[16] = {0};
                ULONG cb = 0;
                EXPECT_EQ(DosRead(hf, ach, sizeof ach - 1, &cb), (APIRET)NO_ERROR);
                EXPECT_EQ(std::string(ach, cb), c.pszContent);
                DosClose(hf);
            }
            if (c.rc != ERROR_ACCESS_DENIED) {
                EXPECT_EQ(StreamOpens(c.pszPath), c.rc == NO_ERROR);
            }
        }
        EXPECT_EQ(Listed("D:\\*"), std::vector<std::string>({"file.txt", "to-first"}));
    }
}

/* A link turned, as fast as a thread can turn it, between a file on the
 * drive and a file off it (by absolute and by relative target), a file
 * that never ends, a device and a named pipe, while it is opened and read
 * through a handle and a stream again and again, each way the layer can
 * open: whatever opens is the file on the drive, and nothing blocks.  The
 * opens are bounded in count, the turning stops when they are done. */
TEST_F(DriveBoundsTest, LinkTurnedWhileItIsOpenedAndRead)
{
    m_tree.Write("d/in/inside.txt", "inside");
    m_tree.Write("outside.txt", "OUTSIDE");
    ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
    MapDrive('D', "d");
    const std::string targets[] = {
        "inside.txt", P("outside.txt"), "../../outside.txt", "/proc/self/pagemap", "/dev/zero",
        P("fifo"),
    };
    const int kOpens = 1500;
    for (const auto &way : kOpenWays) {
        ForcedWay forced(way);
        SCOPED_TRACE(way.pszWhy);
        const std::string sLink = P("d/in/link"), sNew = P("d/in/link.new");
        ASSERT_EQ(symlink("inside.txt", sLink.c_str()), 0);
        std::atomic<bool> fStop(false);
        std::thread turner([&] {
            for (unsigned long i = 0; !fStop.load(std::memory_order_relaxed) && i < 50000000; i++) {
                const std::string &sTarget = targets[i % (sizeof targets / sizeof targets[0])];
                if (symlink(sTarget.c_str(), sNew.c_str()) == 0)
                    rename(sNew.c_str(), sLink.c_str());
            }
        });
        int cWrong = 0;
        for (int i = 0; i < kOpens; i++) {
            bool fOpened;
            std::string sGot = (i & 1) ? StreamBytes("D:\\in\\link", 64, &fOpened)
                                       : HandleBytes("D:\\IN\\Link", 64, &fOpened);
            if (fOpened && sGot != "inside" && cWrong++ < 5)
                ADD_FAILURE() << "open " << i << " read " << sGot.size()
                              << " bytes not the drive's: " << sGot.substr(0, 16);
        }
        fStop.store(true);
        turner.join();
        EXPECT_EQ(cWrong, 0);
        ASSERT_EQ(unlink(sLink.c_str()), 0);
        unlink(sNew.c_str());
    }
}

/* The drive's root is a link; its folder is renamed and the link turned to
 * the new name, and a new folder takes the old name.  The real path kept
 * from before names that new folder now, off the drive: a link into the
 * old place leads off the drive, one into the new place stays on it. */
TEST_F(DriveBoundsTest, DriveRootTurnedAndItsFolderRenamed)
{
    for (const auto &way : kOpenWays) {
        ForcedWay forced(way);
        SCOPED_TRACE(way.pszWhy);
        karvex_test::TempTree tree;
        auto Q = [&](const std::string &rel) {
            char *psz = realpath(tree.Root().c_str(), nullptr);
            std::string s = std::string(psz) + "/" + rel;
            free(psz);
            return s;
        };
        tree.Write("first/file.txt", "first");
        ASSERT_EQ(symlink("file.txt", Q("first/to-file").c_str()), 0);
        ASSERT_EQ(symlink(Q("first/file.txt").c_str(), Q("first/to-old-place").c_str()), 0);
        ASSERT_EQ(symlink(Q("moved/file.txt").c_str(), Q("first/to-new-place").c_str()), 0);
        ASSERT_EQ(symlink(Q("first").c_str(), Q("root").c_str()), 0);
        setenv("OS2_DRIVE_D", Q("root").c_str(), 1);
        bool fOpened;
        ASSERT_EQ(HandleBytes("D:\\to-file", 16, &fOpened), "first");   /* the root's path kept */
        ASSERT_EQ(HandleBytes("D:\\to-old-place", 16, &fOpened), "first");

        ASSERT_EQ(rename(Q("first").c_str(), Q("moved").c_str()), 0);
        ASSERT_EQ(unlink(Q("root").c_str()), 0);
        ASSERT_EQ(symlink(Q("moved").c_str(), Q("root").c_str()), 0);
        tree.Write("first/file.txt", "impostor");

        struct Case {
            const char *pszPath;
            const char *pszContent;     /* nullptr: missing */
        };
        const Case cases[] = {
            {"D:\\to-old-place", nullptr},
            {"D:\\to-new-place", "first"},
            {"D:\\TO-FILE", "first"},
            {"D:\\file.txt", "first"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.pszPath);
            std::string sHandle = HandleBytes(c.pszPath, 16, &fOpened);
            EXPECT_EQ(fOpened, c.pszContent != nullptr);
            if (c.pszContent != nullptr) {
                EXPECT_EQ(sHandle, c.pszContent);
            }
            std::string sStream = StreamBytes(c.pszPath, 16, &fOpened);
            EXPECT_EQ(fOpened, c.pszContent != nullptr);
            if (c.pszContent != nullptr) {
                EXPECT_EQ(sStream, c.pszContent);
            }
        }
        EXPECT_EQ(Listed("D:\\*"),
                  std::vector<std::string>({"file.txt", "to-file", "to-new-place"}));
        unsetenv("OS2_DRIVE_D");
    }
}

/* A thread that opens in a file table of its own, as the kit's workers
 * do, and runs the test's steps one at a time, so that whatever it keeps of
 * a drive root between two steps is kept on it alone. */
class TableWorker {
public:
    TableWorker() : m_thread([this] { Loop(); }) {}
    ~TableWorker()
    {
        Do([] { return std::string(); }, true);
        m_thread.join();
    }
    TableWorker(const TableWorker &) = delete;
    TableWorker &operator=(const TableWorker &) = delete;

    /* fnStep's answer, as the worker gave it. */
    std::string Do(const std::function<std::string()> &fnStep, bool fLast = false)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_fnStep = fnStep;
        m_fLast = fLast;
        m_fPosted = true;
        m_cond.notify_all();
        m_cond.wait(lock, [this] { return !m_fPosted; });
        return m_sAnswer;
    }

private:
    void Loop()
    {
        KitOwnFileTable();
        for (bool fLast = false; !fLast;) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cond.wait(lock, [this] { return m_fPosted; });
            m_sAnswer = m_fnStep();
            fLast = m_fLast;
            m_fPosted = false;
            m_cond.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::function<std::string()> m_fnStep;
    bool m_fPosted = false, m_fLast = false;
    std::string m_sAnswer;
    std::thread m_thread;
};

/* The drive's root is a link, turned under a worker that keeps the root
 * it took between its opens and its listings: first its folder renamed
 * and the link turned after it, a new folder in the old place, then the
 * link turned to another folder.  The worker and the test's thread each
 * read the root as it is at each step, never as it was at their last: a
 * real path kept from before names the new folder in the old place, off
 * the drive, and a descriptor kept from before names the renamed folder,
 * which the drive no longer is. */
TEST_F(DriveBoundsTest, DriveRootTurnedUnderAWorker)
{
    enum Turn { NONE, RENAMED, OTHER };
    enum Who { WORKER, HERE };
    struct Step {
        Turn turn;                  /* made before the step */
        Who who;
        const char *pszPath;        /* nullptr: a listing of the root */
        const char *pszAnswer;      /* what is read, "-" when nothing opens; the names listed */
    };
    const Step steps[] = {
        {NONE, WORKER, "D:\\to-file", "first"},
        {NONE, WORKER, "D:\\to-old-place", "first"},
        {NONE, WORKER, nullptr, "file.txt to-file to-old-place"},
        {NONE, HERE, "D:\\to-old-place", "first"},
        {RENAMED, WORKER, "D:\\to-old-place", "-"},
        {NONE, WORKER, "D:\\to-new-place", "first"},
        {NONE, WORKER, nullptr, "file.txt to-file to-new-place"},
        {NONE, HERE, "D:\\to-old-place", "-"},
        {NONE, WORKER, "D:\\to-file", "first"},
        {OTHER, WORKER, "D:\\to-file", "second"},
        {NONE, WORKER, "D:\\to-new-place", "-"},
        {NONE, WORKER, nullptr, "file.txt to-file to-second"},
        {NONE, HERE, "D:\\to-file", "second"},
    };
    auto Read = [](const char *pszPath) {
        bool fOpened;
        std::string sHandle = HandleBytes(pszPath, 16, &fOpened);
        std::string sStream = StreamBytes(pszPath, 16, &fOpened);
        return sHandle == sStream ? (fOpened ? sHandle : std::string("-"))
                                  : "handle " + sHandle + ", stream " + sStream;
    };
    auto List = [this]() {
        std::string sNames;
        for (const std::string &sName : Listed("D:\\*"))
            sNames += (sNames.empty() ? "" : " ") + sName;
        return sNames;
    };
    for (const auto &way : kOpenWays) {
        ForcedWay forced(way);
        SCOPED_TRACE(way.pszWhy);
        karvex_test::TempTree tree;
        char *pszReal = realpath(tree.Root().c_str(), nullptr);
        ASSERT_NE(pszReal, nullptr);
        const std::string sBase = pszReal;
        free(pszReal);
        auto Q = [&sBase](const std::string &rel) { return sBase + "/" + rel; };
        tree.Write("first/file.txt", "first");
        ASSERT_EQ(symlink("file.txt", Q("first/to-file").c_str()), 0);
        ASSERT_EQ(symlink(Q("first/file.txt").c_str(), Q("first/to-old-place").c_str()), 0);
        ASSERT_EQ(symlink(Q("moved/file.txt").c_str(), Q("first/to-new-place").c_str()), 0);
        tree.Write("second/file.txt", "second");
        ASSERT_EQ(symlink("file.txt", Q("second/to-file").c_str()), 0);
        ASSERT_EQ(symlink(Q("second/file.txt").c_str(), Q("second/to-second").c_str()), 0);
        ASSERT_EQ(symlink(Q("first").c_str(), Q("root").c_str()), 0);
        setenv("OS2_DRIVE_D", Q("root").c_str(), 1);
        TableWorker worker;
        for (const Step &step : steps) {
            std::string sWhat = step.pszPath ? step.pszPath : "the listing";
            SCOPED_TRACE((step.who == WORKER ? "the worker, " : "this thread, ") + sWhat);
            if (step.turn == RENAMED) {
                ASSERT_EQ(rename(Q("first").c_str(), Q("moved").c_str()), 0);
                ASSERT_EQ(unlink(Q("root").c_str()), 0);
                ASSERT_EQ(symlink(Q("moved").c_str(), Q("root").c_str()), 0);
                tree.Write("first/file.txt", "impostor");
            } else if (step.turn == OTHER) {
                ASSERT_EQ(unlink(Q("root").c_str()), 0);
                ASSERT_EQ(symlink(Q("second").c_str(), Q("root").c_str()), 0);
            }
            std::function<std::string()> fnStep = [&] {
                return step.pszPath ? Read(step.pszPath) : List();
            };
            EXPECT_EQ(step.who == WORKER ? worker.Do(fnStep) : fnStep(), step.pszAnswer);
        }
        unsetenv("OS2_DRIVE_D");
    }
}

}  // namespace

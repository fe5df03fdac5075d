/*
 * The door of every write: what the layer finds where the kit writes (a
 * link, a named pipe, a device, a second name of a file elsewhere) is an
 * error, never a way elsewhere and never a wait; the files and folders the
 * kit keeps for itself are its owner's alone whatever the umask; and a
 * process of the test turning a folder on the way into a link off the
 * drive, as fast as it can, never gets a write, a create or a removal
 * outside.  Each way the layer can open (its fallbacks forced).
 */
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "adversary.h"
#include "crt.h"
#include "doscalls.h"
#include "dosfile.h"
#include "host.h"
#include "host_fixture.h"
#include "kitext.h"

namespace {

using karvex_test::HostFixture;

const char kOutside[] = "OUTSIDE";
const char kInner[] = "INNER";
const ULONG kWays[] = {0, HOST_WITHOUT_OPENAT2, HOST_WITHOUT_PROC,
                       HOST_WITHOUT_OPENAT2 | HOST_WITHOUT_PROC};

class DoorTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        m_tree.Write("d/src.txt", "SOURCE");
        m_tree.Write("d/inner.txt", kInner);
        m_tree.Write("outside.txt", kOutside);
        m_tree.Mkdir("outdir");
        MapDrive('D', "d");
        /* A hang is the fault where a pipe is met: it ends the test, not the run. */
        alarm(120);
    }
    void TearDown() override
    {
        alarm(0);
        HostForceWithout(0);
        HostFixture::TearDown();
    }
};

/* What the kit writes, each way it does: true when it reports success.
 * fThrough: it would write into whatever the name leads to, so it must
 * fail; the others (a copy that replaces the name, a read, a sync) may
 * succeed, as long as nothing but the name changes. */
struct Write {
    const char *why;
    bool fThrough;
    std::function<bool()> fn;
};

bool StreamWrite(const char *pszMode)
{
    FILE *pf = CrtFopen("D:\\x", pszMode);
    if (pf == nullptr)
        return false;
    bool fOk = fputs("KIT", pf) >= 0;
    return fclose(pf) == 0 && fOk;
}

const Write kWrites[] = {
    {"w", true, [] { return StreamWrite("w"); }},
    {"a", true, [] { return StreamWrite("a"); }},
    {"r+", true, [] { return StreamWrite("r+"); }},
    {"a+", true, [] { return StreamWrite("a+"); }},
    {"w+b", true, [] { return StreamWrite("w+b"); }},
    {"ab", true, [] { return StreamWrite("ab"); }},
    {"private w", true, [] {
         FILE *pf = KitFopenPrivate("D:\\x", "w");
         return pf != nullptr && fclose(pf) == 0;
     }},
    {"DosOpen for writing", true, [] {
         HFILE hf;
         ULONG ulAction, cb;
         if (DosOpen("D:\\x", &hf, &ulAction, 0, FILE_NORMAL,
                     OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                     OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr) != NO_ERROR)
             return false;
         bool fOk = DosWrite(hf, "KIT", 3, &cb) == NO_ERROR;
         return DosClose(hf) == NO_ERROR && fOk;
     }},
    {"DosCopy onto it", false, [] { return DosCopy("D:\\src.txt", "D:\\x", DCPY_EXISTING) == NO_ERROR; }},
    {"DosCopy from it", false, [] { return DosCopy("D:\\x", "D:\\copy", 0) == NO_ERROR; }},
    {"CrtTruncatePath", true, [] { return CrtTruncatePath("D:\\x", 0) == 0; }},
    {"CrtSyncPath", false, [] { return CrtSyncPath("D:\\x") == 0; }},
};

/* What may be put at D:\x: each is refused by every write. */
struct Obstacle {
    const char *why;
    std::function<void(const karvex_test::TempTree &, const std::string &)> plant;
};

TEST_F(DoorTest, NothingPlantedWhereTheKitWritesIsFollowedOrWaitedOn)
{
    const Obstacle obstacles[] = {
        {"a link out of the drive by a relative target",
         [](const karvex_test::TempTree &, const std::string &x) {
             ASSERT_EQ(symlink("../outside.txt", x.c_str()), 0);
         }},
        {"a link out of the drive by an absolute target",
         [](const karvex_test::TempTree &t, const std::string &x) {
             ASSERT_EQ(symlink(t.Path("outside.txt").c_str(), x.c_str()), 0);
         }},
        {"a link to a file of the drive",
         [](const karvex_test::TempTree &, const std::string &x) {
             ASSERT_EQ(symlink("inner.txt", x.c_str()), 0);
         }},
        {"a link to a device", [](const karvex_test::TempTree &, const std::string &x) {
             ASSERT_EQ(symlink("/dev/zero", x.c_str()), 0);
         }},
        {"a second name of a file off the drive",
         [](const karvex_test::TempTree &t, const std::string &x) {
             ASSERT_EQ(link(t.Path("outside.txt").c_str(), x.c_str()), 0);
         }},
        {"a named pipe", [](const karvex_test::TempTree &, const std::string &x) {
             ASSERT_EQ(mkfifo(x.c_str(), 0600), 0);
         }},
    };
    for (ULONG flWithout : kWays) {
        HostForceWithout(flWithout);
        for (const Obstacle &o : obstacles) {
            for (const Write &w : kWrites) {
                SCOPED_TRACE(std::string(o.why) + ", " + w.why + ", without " +
                             std::to_string(flWithout));
                std::filesystem::remove(P("d/x"));
                std::filesystem::remove(P("d/copy"));
                o.plant(m_tree, P("d/x"));
                bool fDone = w.fn();
                if (w.fThrough) {
                    EXPECT_FALSE(fDone);
                }
                EXPECT_EQ(m_tree.Read("outside.txt"), kOutside);
                EXPECT_EQ(m_tree.Read("d/inner.txt"), kInner);
                /* A copy from a pipe or a device is refused; from a file
                 * (a second name is one) it is that file. */
                if (m_tree.Exists("d/copy")) {
                    std::string sCopy = m_tree.Read("d/copy");
                    EXPECT_TRUE(sCopy == kInner || sCopy == kOutside) << sCopy.size() << " bytes";
                }
            }
        }
    }
}

/* A write open refused for what stood at the name tells what it was, on
 * the thread that opened; any other failure tells nothing, also right
 * after a refusal, so a stale clause never names the wrong cause. */
TEST_F(DoorTest, ARefusedOpenSaysWhatStoodAtTheName)
{
    struct Open {
        const char *why;
        std::function<bool(const char *)> fn;   /* true when it opened */
    };
    const Open opens[] = {
        {"w", [](const char *psz) { FILE *pf = CrtFopen(psz, "w"); return pf != nullptr && fclose(pf) == 0; }},
        {"a", [](const char *psz) { FILE *pf = CrtFopen(psz, "a"); return pf != nullptr && fclose(pf) == 0; }},
        {"r+", [](const char *psz) { FILE *pf = CrtFopen(psz, "r+"); return pf != nullptr && fclose(pf) == 0; }},
        {"private wx", [](const char *psz) {
             FILE *pf = KitFopenPrivate(psz, "wx");
             return pf != nullptr && fclose(pf) == 0;
         }},
        {"DosOpen for writing", [](const char *psz) {
             HFILE hf;
             ULONG ulAction;
             if (DosOpen(psz, &hf, &ulAction, 0, FILE_NORMAL,
                         OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                         OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr) != NO_ERROR)
                 return false;
             return DosClose(hf) == NO_ERROR;
         }},
        {"private DosOpen", [](const char *psz) {
             HFILE hf;
             ULONG ulAction;
             if (KitOpenPrivate(psz, &hf, &ulAction, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                                OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE) != NO_ERROR)
                 return false;
             return DosClose(hf) == NO_ERROR;
         }},
    };
    struct Planted {
        const char *why;
        std::function<int(const std::string &)> plant;  /* 0, or -1 with errno */
        const char *said;
    };
    const std::string outside = P("outside.txt");
    const std::string inner = P("d/inner.txt");
    const Planted planted[] = {
        {"a link to a file of the drive", [](const std::string &x) { return symlink("inner.txt", x.c_str()); },
         "it is a link, not a file"},
        {"a link off the drive", [&](const std::string &x) { return symlink(outside.c_str(), x.c_str()); },
         "it is a link, not a file"},
        {"a named pipe", [](const std::string &x) { return mkfifo(x.c_str(), 0600); },
         "it is a named pipe, not a file"},
        {"a device", [](const std::string &x) { return mknod(x.c_str(), S_IFCHR | 0600, makedev(1, 3)); },
         "it is a device, not a file"},
        {"a second name of a file of the drive", [&](const std::string &x) { return link(inner.c_str(), x.c_str()); },
         "it is a file with a second name"},
    };
    for (ULONG flWithout : kWays) {
        HostForceWithout(flWithout);
        for (const Planted &p : planted) {
            for (const Open &o : opens) {
                SCOPED_TRACE(std::string(p.why) + ", " + o.why + ", without " + std::to_string(flWithout));
                std::filesystem::remove(P("d/x"));
                if (p.plant(P("d/x")) != 0) {
                    /* A device node needs the right to make one. */
                    EXPECT_EQ(errno, EPERM) << strerror(errno);
                    continue;
                }
                EXPECT_FALSE(o.fn("D:\\x"));
                ASSERT_NE(KitWhyRefused(), nullptr);
                EXPECT_STREQ(KitWhyRefused(), p.said);
                /* Then a failure of another cause: a folder on the way missing. */
                EXPECT_FALSE(o.fn("D:\\nofolder\\x"));
                EXPECT_EQ(KitWhyRefused(), nullptr) << KitWhyRefused();
                /* And a plain file opens, with nothing to say. */
                std::filesystem::remove(P("d/x"));
                if (std::string(o.why) != "r+") {
                    EXPECT_TRUE(o.fn("D:\\x"));
                    EXPECT_EQ(KitWhyRefused(), nullptr) << KitWhyRefused();
                }
            }
        }
    }
}

TEST_F(DoorTest, WhatTheKitKeepsIsItsOwnersAloneWhateverTheUmask)
{
    for (mode_t umaskRun : {(mode_t)022, (mode_t)0, (mode_t)0277}) {
        SCOPED_TRACE("umask " + std::to_string(umaskRun));
        std::filesystem::remove_all(P("d/p"));
        mode_t umaskWas = umask(umaskRun);
        APIRET rcDir = KitCreateDirPrivate("D:\\p");
        FILE *pf = KitFopenPrivate("D:\\p\\f", "w");
        HFILE hf = 0;
        ULONG ulAction = 0;
        APIRET rcOpen = KitOpenPrivate("D:\\p\\h", &hf, &ulAction,
                                       OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                                       OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE);
        umask(umaskWas);
        ASSERT_EQ(rcDir, (APIRET)NO_ERROR);
        ASSERT_NE(pf, nullptr);
        fclose(pf);
        ASSERT_EQ(rcOpen, (APIRET)NO_ERROR);
        EXPECT_EQ(ulAction, (ULONG)FILE_CREATED);
        DosClose(hf);
        struct stat st;
        ASSERT_EQ(stat(P("d/p").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        for (const char *pszFile : {"d/p/f", "d/p/h"}) {
            ASSERT_EQ(stat(P(pszFile).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u) << pszFile;
        }
    }
    /* What is there already keeps its mode. */
    m_tree.Mkdir("d/shared");
    ASSERT_EQ(chmod(P("d/shared").c_str(), 0755), 0);
    m_tree.Write("d/shared/list", "x\r\n");
    ASSERT_EQ(chmod(P("d/shared/list").c_str(), 0644), 0);
    EXPECT_EQ(KitCreateDirPrivate("D:\\shared"), (APIRET)ERROR_ACCESS_DENIED);
    FILE *pf = KitFopenPrivate("D:\\shared\\list", "a");
    ASSERT_NE(pf, nullptr);
    fclose(pf);
    struct stat st;
    ASSERT_EQ(stat(P("d/shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(stat(P("d/shared/list").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(DoorTest, AFolderTurnedOffTheDriveNeverTakesAWrite)
{
    m_tree.Mkdir("d/w.real");
    ASSERT_EQ(symlink("w.real", P("d/w").c_str()), 0);
    for (ULONG flWithout : kWays) {
        SCOPED_TRACE("without " + std::to_string(flWithout));
        HostForceWithout(flWithout);
        int cDone = 0;
        {
            /* d/w turned between the folder d/w.real and outdir off the drive. */
            karvex_test::LinkTurner turner(P("d/w"), {"w.real", P("outdir")});
            for (int i = 0; i < 600; i++) {
                FILE *pf = CrtFopen("D:\\w\\page.html", i % 2 ? "w" : "a");
                if (pf != nullptr) {
                    fputs("KIT", pf);
                    fclose(pf);
                    cDone++;
                }
                DosCreateDir("D:\\w\\cap", nullptr);
                DosCopy("D:\\src.txt", "D:\\w\\logo.jpg", DCPY_EXISTING);
                CrtRename("D:\\w\\page.html", "D:\\w\\page.old");
                CrtTruncatePath("D:\\w\\logo.jpg", 1);
                DosDelete("D:\\w\\page.old");
                rmdir(P("d/w.real/cap").c_str());
            }
        }
        EXPECT_GT(cDone, 0) << "no write got through at all";
        EXPECT_TRUE(std::filesystem::is_empty(P("outdir"))) << "something was written off the drive";
        std::filesystem::remove_all(P("outdir"));
        m_tree.Mkdir("outdir");
    }
}

}  // namespace

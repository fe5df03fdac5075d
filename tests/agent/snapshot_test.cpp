/*
 * The snapshot job on fixture drives: the console lines of a job, its
 * crcdata.csv and the capsule list, byte for byte, and the cases in which a
 * capsule must not be listed.
 *
 * Every job runs in snapshot_driver, the agent's start-up without a window,
 * with drive C: on a fresh tree, HOME=C:\HOME (so the store C:\HOME\OS2KARVEX
 * lies on the walked drive and earlier capsules appear in the capsule) and an empty
 * working folder, so every relative target is missing and gets its line.
 * Capsule names are masked as YYYYMMDD-HHMMSS before comparing.  Every
 * case runs with one thread and with four: the same lines, the same files.
 * Expected CRCs come from zlib's crc32, an independent reference.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <sys/stat.h>
#include <unistd.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "modes.h"
#include "support.h"

namespace {

using karvex_test::BinPath;
using karvex_test::MaskTimes;
using karvex_test::ReadFile;
using karvex_test::RunOptions;
using karvex_test::RunResult;
using karvex_test::TempTree;

const char kMask[] = "YYYYMMDD-HHMMSS";

/* The walker's missing-target line (Russian for "creating directory"). */
std::string X(const std::string &target)
{
    return "X: Создаем каталог: " + target + "\n";
}

std::string Found(const std::string &name) { return "Found directory: " + name + "\n"; }
std::string Dots() { return Found(".") + Found(".."); }
std::string Ignore(const std::string &rel) { return "ignore? {" + rel + "}\n"; }
/* The job's last line when its capsule was listed. */
std::string Listed(int cRecords, int cLeftOut = 0)
{
    return std::string("Capsule ") + kMask + " listed: " + std::to_string(cRecords) +
           " files recorded, " + std::to_string(cLeftOut) + " left out\n";
}

/* The last console line of a job, its line feed included. */
std::string LastLine(const std::string &out)
{
    size_t end = out.size() > 0 ? out.size() - 1 : 0;
    size_t start = out.rfind('\n', end > 0 ? end - 1 : 0);
    return out.substr(start == std::string::npos ? 0 : start + 1);
}

long SignedCrc(const std::string &content)
{
    uLong c = crc32(0L, reinterpret_cast<const Bytef *>(content.data()), (uInt)content.size());
    return (long)(int32_t)(uint32_t)c;
}

/* One CSV record as it lies on disk. */
std::string RecRaw(const std::string &rel, long long size, long crc)
{
    return "\"" + rel + "\",\"" + std::to_string(size) + "\",\"" + std::to_string(crc) + "\"\r\n";
}

std::string Rec(const std::string &rel, const std::string &content)
{
    return RecRaw(rel, (long long)content.size(), SignedCrc(content));
}

const char kEnd[] = "[END]\r\n";

/* "YYYYMMDD-HHMMSS" in digits. */
bool IsCapsuleName(const std::string &name)
{
    if (name.size() != 15 || name[8] != '-')
        return false;
    for (size_t i = 0; i < name.size(); i++)
        if (i != 8 && (name[i] < '0' || name[i] > '9'))
            return false;
    return true;
}

/* The names of a capsule list; a line of any other form fails the test. */
std::vector<std::string> NamesOf(const std::string &list)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < list.size(); i += 17) {
        std::string line = list.substr(i, 17);
        EXPECT_TRUE(line.size() == 17 && IsCapsuleName(line.substr(0, 15)) &&
                    line.substr(15) == "\r\n") << "list: " << list;
        names.push_back(line.substr(0, 15));
    }
    return names;
}

class SnapshotJob : public karvex_test::BothModes {
protected:
    TempTree tree;

    void SetUp() override
    {
        BothModes::SetUp();
        tree.Mkdir("c/HOME");
        tree.Mkdir("work");
    }

    RunResult Driver(const std::vector<std::string> &args,
                     const std::vector<std::string> &env = {},
                     const std::string &program = "snapshot_driver") const
    {
        RunOptions opt;
        opt.argv = {BinPath(program)};
        opt.argv.insert(opt.argv.end(), args.begin(), args.end());
        opt.env = {"OS2_DRIVE_C=" + tree.Path("c"), "OS2_BOOT_DRIVE=C", "HOME=C:\\HOME"};
        opt.env.insert(opt.env.end(), env.begin(), env.end());
        opt.cwd = tree.Path("work");
        return karvex_test::Run(opt);
    }

    std::string StoreFile(const std::string &rel) const
    {
        return tree.Read("c/HOME/OS2KARVEX/" + rel);
    }

    /* The capsule names of the list, in order; every line must be a name
     * and CR LF. */
    std::vector<std::string> ListNames() const
    {
        return NamesOf(StoreFile("os2karvex.list"));
    }
};

/* The store's own part of a first job's walk: the store holds nothing yet
 * but the capsule directory with the CSV being written, which the job
 * passes over without a line. */
std::string FirstStoreWalk()
{
    return Dots() + Found("OS2KARVEX") + Ignore("home/os2karvex") +
           X("HOME/OS2KARVEX") + Dots() + Found(kMask) + Ignore(std::string("home/os2karvex/") + kMask) +
           X(std::string("HOME/OS2KARVEX/") + kMask) + Dots();
}

TEST_P(SnapshotJob, RootWithOnlyConfigSys)
{
    /* The store on another drive, so that C: holds nothing but CONFIG.SYS. */
    tree.Mkdir("d/HOME");
    tree.Write("c/CONFIG.SYS", "123456789");
    ::rmdir(tree.Path("c/HOME").c_str());

    RunResult r = Driver({}, {"OS2_DRIVE_D=" + tree.Path("d"), "HOME=D:\\HOME"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(MaskTimes(r.out),
              std::string("Creating new directory: D:\\HOME\\OS2KARVEX\n") +
              "Creating new directory: D:\\HOME\\OS2KARVEX\\" + kMask + "\n" +
              "C:\\CONFIG.SYS\n" + Listed(1));
    EXPECT_EQ(r.err, "");

    std::vector<std::string> names = NamesOf(tree.Read("d/HOME/OS2KARVEX/os2karvex.list"));
    ASSERT_EQ(names.size(), 1u);
    std::string name = names[0];
    /* The known answer of CRC-32 for "123456789" is 0xCBF43926. */
    EXPECT_EQ(tree.Read("d/HOME/OS2KARVEX/" + name + "/crcdata.csv"),
              std::string("\"CONFIG.SYS\",\"9\",\"-873187034\"\r\n") + kEnd);
}

TEST_P(SnapshotJob, IgnoreListLeavesOutItsDirectoriesOnly)
{
    const std::string prefs = "user_pref(\"a\", 1);\n";
    tree.Write("c/APPS/MOZILLA/FIREFOX/cache.bin", "ignored");
    tree.Write("c/APPS/MOZILLA/prefs.js", prefs);
    tree.Write("c/CONFIG.SYS", "REM boot\r\n");
    tree.Write("c/DATA/MYVAR/LOGS/run.log", "ignored");
    tree.Write("c/DATA/MYVAR/keep.txt", "keep");
    tree.Write("c/DATA/Old.Karvex-Ignore/SUB/x.txt", "ignored");
    tree.Write("c/HOME/MOZILLA/FIREFOX/places.sqlite", "ignored");
    tree.Write("c/HOME/MOZILLA/profiles.ini", "[General]\r\n");
    tree.Write("c/IBMCPP40/BIN/icc.exe", "ignored");
    tree.Write("c/LOST+FOUND/FILE0001.CHK", "ignored");
    tree.Write("c/TOOLKIT45/h/os2.h", "ignored");
    tree.Write("c/VAR/LOG/messages", "ignored");
    tree.Write("c/VAR/SPOOL/job1", "spool");
    tree.Write("c/VAR/var.txt", "var");

    RunResult r = Driver({});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(MaskTimes(r.out),
              std::string("Creating new directory: C:\\HOME\\OS2KARVEX\n") +
              "Creating new directory: C:\\HOME\\OS2KARVEX\\" + kMask + "\n" +
              Found("APPS") + Ignore("apps") + Found("DATA") + Ignore("data") +
              Found("HOME") + Ignore("home") + Found("IBMCPP40") + Ignore("ibmcpp40") +
              Found("LOST+FOUND") + Ignore("lost+found") + Found("TOOLKIT45") + Ignore("toolkit45") +
              Found("VAR") + Ignore("var") +
              X("APPS") + Dots() + Found("MOZILLA") + Ignore("apps/mozilla") +
              X("APPS/MOZILLA") + Dots() + Found("FIREFOX") + Ignore("apps/mozilla/firefox") +
              "C:\\APPS/MOZILLA/prefs.js\n" +
              X("DATA") + Dots() + Found("MYVAR") + Ignore("data/myvar") +
              Found("Old.Karvex-Ignore") + Ignore("data/old.karvex-ignore") +
              X("DATA/MYVAR") + Dots() + Found("LOGS") + Ignore("data/myvar/logs") +
              "C:\\DATA/MYVAR/keep.txt\n" +
              X("HOME") + Dots() + Found("MOZILLA") + Ignore("home/mozilla") +
              Found("OS2KARVEX") + Ignore("home/os2karvex") +
              X("HOME/MOZILLA") + Dots() + Found("FIREFOX") + Ignore("home/mozilla/firefox") +
              "C:\\HOME/MOZILLA/profiles.ini\n" +
              X("HOME/OS2KARVEX") + Dots() + Found(kMask) + Ignore(std::string("home/os2karvex/") + kMask) +
              X(std::string("HOME/OS2KARVEX/") + kMask) + Dots() +
              X("VAR") + Dots() + Found("LOG") + Ignore("var/log") + Found("SPOOL") + Ignore("var/spool") +
              X("VAR/SPOOL") + Dots() + "C:\\VAR/SPOOL/job1\n" +
              "C:\\VAR/var.txt\n" +
              "C:\\CONFIG.SYS\n" + Listed(6, 8));
    /* Each folder left out is named with the entry that took it, in the
     * order of the walk. */
    const char *const leftOut[][2] = {
        {"ibmcpp40", "IBMCPP40"}, {"lost+found", "LOST+FOUND"}, {"toolkit45", "TOOLKIT45"},
        {"mozilla/firefox", "APPS/MOZILLA/FIREFOX"}, {"karvex-ignore", "DATA/Old.Karvex-Ignore"},
        {"var/log", "DATA/MYVAR/LOGS"}, {"home/mozilla/firefox", "HOME/MOZILLA/FIREFOX"},
        {"var/log", "VAR/LOG"},
    };
    std::string err;
    for (const auto &line : leftOut)
        err += std::string("* DD Mon HH:MM:SS Left out (ignore list \"") + line[0] + "\"): C:\\" +
               line[1] + "\r\n";
    EXPECT_EQ(MaskTimes(r.err), err);

    std::vector<std::string> names = ListNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(MaskTimes(StoreFile(names[0] + "/crcdata.csv")),
              Rec("APPS/MOZILLA/prefs.js", prefs) +
              Rec("DATA/MYVAR/keep.txt", "keep") +
              Rec("HOME/MOZILLA/profiles.ini", "[General]\r\n") +
              Rec("VAR/SPOOL/job1", "spool") +
              Rec("VAR/var.txt", "var") +
              Rec("CONFIG.SYS", "REM boot\r\n") + kEnd);
}

/* Files in the agent's working folder named like folders of the drive (the
 * walk's relative targets) cost no subtree: the target check logs that the
 * target is no directory, and the whole subtree is still recorded, with no
 * line saying otherwise.  A folder there is a target that exists: no
 * missing-target line. */
TEST_P(SnapshotJob, StrayFilesInTheWorkingFolderCostNoSubtree)
{
    tree.Mkdir("d/HOME");
    ::rmdir(tree.Path("c/HOME").c_str());
    tree.Write("c/OS2/DLL/DOSCALL1.DLL", "dll");
    tree.Write("c/OS2/os2.ini", "ini");
    tree.Write("c/MPTN/ETC/hosts", "hosts");
    tree.Write("work/OS2", "a stray file");
    tree.Write("work/MPTN/ETC", "a stray file one level down");

    RunResult r = Driver({}, {"OS2_DRIVE_D=" + tree.Path("d"), "HOME=D:\\HOME"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(MaskTimes(r.out),
              std::string("Creating new directory: D:\\HOME\\OS2KARVEX\n") +
              "Creating new directory: D:\\HOME\\OS2KARVEX\\" + kMask + "\n" +
              Found("MPTN") + Ignore("mptn") + Found("OS2") + Ignore("os2") +
              Dots() + Found("ETC") + Ignore("mptn/etc") +
              Dots() + "C:\\MPTN/ETC/hosts\n" +
              Dots() + Found("DLL") + Ignore("os2/dll") +
              X("OS2/DLL") + Dots() + "C:\\OS2/DLL/DOSCALL1.DLL\n" +
              "C:\\OS2/os2.ini\n" + Listed(3));
    EXPECT_EQ(MaskTimes(r.err),
              "* DD Mon HH:MM:SS stat(MPTN/ETC) - no directory\r\n"
              "* DD Mon HH:MM:SS stat(OS2) - no directory\r\n");

    std::vector<std::string> names = NamesOf(tree.Read("d/HOME/OS2KARVEX/os2karvex.list"));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(tree.Read("d/HOME/OS2KARVEX/" + names[0] + "/crcdata.csv"),
              Rec("MPTN/ETC/hosts", "hosts") + Rec("OS2/DLL/DOSCALL1.DLL", "dll") +
              Rec("OS2/os2.ini", "ini") + kEnd);
}

TEST_P(SnapshotJob, HiddenDirectoryNotEnteredHiddenFileAndCommaRecorded)
{
    tree.Write("c/.cache/thumb.png", "hidden dir");
    tree.Write("c/.profile", "hidden");
    tree.Write("c/budget, 2026.csv", "a,b\r\n");
    tree.Write("c/empty.txt", "");

    RunResult r = Driver({});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(MaskTimes(r.out),
              std::string("Creating new directory: C:\\HOME\\OS2KARVEX\n") +
              "Creating new directory: C:\\HOME\\OS2KARVEX\\" + kMask + "\n" +
              Found("HOME") + Ignore("home") +
              X("HOME") + FirstStoreWalk() +
              "C:\\.profile\n" + "C:\\budget, 2026.csv\n" + "C:\\empty.txt\n" + Listed(3, 1));
    EXPECT_EQ(MaskTimes(r.err), "* DD Mon HH:MM:SS Left out (a hidden folder): C:\\.cache\r\n");

    std::vector<std::string> names = ListNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(MaskTimes(StoreFile(names[0] + "/crcdata.csv")),
              Rec(".profile", "hidden") +
              Rec("budget, 2026.csv", "a,b\r\n") + RecRaw("empty.txt", 0, 0) + kEnd);
}

TEST_P(SnapshotJob, SystemDirectoryNotEntered)
{
    tree.Write("c/SYSDIR/inner.txt", "system dir");
    if (!karvex_test::SetDosAttrib(tree.Path("c/SYSDIR"), "0x4"))
        GTEST_SKIP() << "no user extended attributes on " << tree.Root();

    RunResult r = Driver({});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out.find("SYSDIR"), std::string::npos) << r.out;
    EXPECT_EQ(MaskTimes(r.err), "* DD Mon HH:MM:SS Left out (a system folder): C:\\SYSDIR\r\n");
    EXPECT_NE(r.out.find(" listed: 0 files recorded, 1 left out\n"), std::string::npos) << r.out;
    std::vector<std::string> names = ListNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(MaskTimes(StoreFile(names[0] + "/crcdata.csv")), kEnd);
}

/* Whatever a capsule leaves out is named on standard error, one line each,
 * and counted in the job's last line; the recorded files are not.  C: holds
 * CONFIG.SYS and one thing left out; the store is on D:. */
TEST_P(SnapshotJob, WhatACapsuleLeavesOutIsNamedAndCounted)
{
    struct Case {
        const char *why;
        const char *rel;            /* below c/: a file, its folder left out */
        const char *attr;           /* user.DOSATTRIB of the top folder, or nullptr */
        std::vector<std::string> env;
        const char *line;           /* the left-out line, after the time */
    } cases[] = {
        {"a hidden folder", ".ssh/authorized_keys", nullptr, {},
         "Left out (a hidden folder): C:\\.ssh"},
        {"a system folder", "BOOTMGR/boot.ini", "0x4", {},
         "Left out (a system folder): C:\\BOOTMGR"},
        {"a hidden system folder", "EA DATA/x.dat", "0x6", {},
         "Left out (a hidden system folder): C:\\EA DATA"},
        {"the ignore list, by containment", "notes/var/logbook/today.txt", nullptr, {},
         "Left out (ignore list \"var/log\"): C:\\notes/var/logbook"},
        {"an entry of KARVEX_IGNORE", "Cache/thumbs/a.png", nullptr, {"KARVEX_IGNORE=var/tmp;CACHE"},
         "Left out (ignore list \"cache\"): C:\\Cache"},
        {"a name the CSV cannot hold", "odd\\name.txt", nullptr, {},
         "Left out (the CSV cannot hold its name): C:\\odd\\name.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TempTree t;
        t.Write("c/CONFIG.SYS", "REM boot\r\n");
        t.Write(std::string("c/") + c.rel, "left out");
        t.Mkdir("d/HOME");
        t.Mkdir("work");
        if (c.attr != nullptr) {
            std::string top = std::string(c.rel).substr(0, std::string(c.rel).find('/'));
            if (!karvex_test::SetDosAttrib(t.Path("c/" + top), c.attr)) {
                ADD_FAILURE() << "no user extended attributes on " << t.Root();
                continue;
            }
        }
        RunOptions opt;
        opt.argv = {BinPath("snapshot_driver")};
        opt.env = {"OS2_DRIVE_C=" + t.Path("c"), "OS2_DRIVE_D=" + t.Path("d"), "OS2_BOOT_DRIVE=C",
                   "HOME=D:\\HOME", "KARVEX_IGNORE"};
        opt.env.insert(opt.env.end(), c.env.begin(), c.env.end());
        opt.cwd = t.Path("work");
        RunResult r = karvex_test::Run(opt);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(MaskTimes(r.err), std::string("* DD Mon HH:MM:SS ") + c.line + "\r\n");
        EXPECT_EQ(MaskTimes(LastLine(r.out)), Listed(1, 1)) << r.out;
        std::vector<std::string> names = NamesOf(t.Read("d/HOME/OS2KARVEX/os2karvex.list"));
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(t.Read("d/HOME/OS2KARVEX/" + names[0] + "/crcdata.csv"),
                  Rec("CONFIG.SYS", "REM boot\r\n") + kEnd);
    }
}

/* KARVEX_IGNORE adds entries after the built-in list, lower-cased and
 * matched by containment as the built-in ones are; unset or empty it adds
 * nothing, and an empty entry never leaves the whole drive out. */
TEST_P(SnapshotJob, IgnoreEntriesFromTheEnvironment)
{
    struct Case {
        const char *why;
        const char *value;          /* nullptr: unset */
        std::vector<std::string> leftOut;   /* "entry:path below C:\" in walk order */
    } cases[] = {
        {"unset", nullptr, {"var/log:VAR/LOG"}},
        {"empty", "", {"var/log:VAR/LOG"}},
        {"empty entries only", ";;", {"var/log:VAR/LOG"}},
        {"a Linux root's line", "tmp;var/tmp;var/cache;run",
         {"tmp:mytmpfiles", "run:run", "tmp:tmp", "var/cache:VAR/CACHE", "var/log:VAR/LOG",
          "tmp:VAR/TMP"}},
        {"upper case, empty entries dropped", "TMP;;", {"tmp:mytmpfiles", "tmp:tmp", "var/log:VAR/LOG",
                                                        "tmp:VAR/TMP"}},
        {"tested after the built-in list", "log", {"var/log:VAR/LOG"}},
    };
    for (const char *dir : {"mytmpfiles", "run", "tmp", "VAR/CACHE", "VAR/LOG", "VAR/TMP"})
        tree.Write(std::string("c/") + dir + "/f", "x");
    tree.Mkdir("d/HOME");
    ::rmdir(tree.Path("c/HOME").c_str());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(tree.Path("d/HOME/OS2KARVEX"));
        RunResult r = Driver({}, {"OS2_DRIVE_D=" + tree.Path("d"), "HOME=D:\\HOME",
                                  c.value ? std::string("KARVEX_IGNORE=") + c.value : "KARVEX_IGNORE"});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        std::string err;
        for (const std::string &e : c.leftOut) {
            size_t colon = e.find(':');
            err += "* DD Mon HH:MM:SS Left out (ignore list \"" + e.substr(0, colon) + "\"): C:\\" +
                   e.substr(colon + 1) + "\r\n";
        }
        EXPECT_EQ(MaskTimes(r.err), err);
        EXPECT_EQ(MaskTimes(LastLine(r.out)), Listed(6 - (int)c.leftOut.size(), (int)c.leftOut.size()))
            << r.out;
    }
}

TEST_P(SnapshotJob, UnreadableFileIsLeftOutAndNamed)
{
    /* A record of CRC 0 would be reported changed by every later check. */
    tree.Write("c/secret.txt", "123456789");
    tree.Write("c/public.txt", "123456789");
    ASSERT_EQ(chmod(tree.Path("c/secret.txt").c_str(), 0), 0);

    std::vector<std::string> args;
    if (geteuid() == 0) {
        /* Root reads any file: run the job as nobody, in a tree nobody may
         * walk and write. */
        for (const char *dir : {"", "c", "c/HOME", "work"})
            ASSERT_EQ(chmod(tree.Path(dir).c_str(), 0777), 0);
        args = {"--uid", "65534"};
    }
    RunResult r = Driver(args);
    if (r.exitStatus == 77)
        GTEST_SKIP() << "cannot drop to an unprivileged user: " << r.err;
    ASSERT_EQ(r.exitStatus, 0) << r.err;

    std::vector<std::string> names = ListNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(MaskTimes(StoreFile(names[0] + "/crcdata.csv")),
              RecRaw("public.txt", 9, -873187034) + kEnd);
    EXPECT_NE(r.err.find(" Left out (cannot read it, rc 5): C:\\secret.txt\r\n"), std::string::npos)
        << r.err;
}

/* Two jobs one after the other make two capsules, also in one second: a
 * name is never used twice, the second job waits for the next second.  The
 * rows run on a clock the test sets (snapshot_driver_clock), so the two
 * jobs of one second always meet and no wait costs time. */
TEST_P(SnapshotJob, TwoJobsMakeTwoCapsules)
{
    struct Case {
        const char *why;
        const char *program;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::vector<std::string> names;     /* empty: any two, in order */
    } cases[] = {
        {"in different seconds", "snapshot_driver_clock", {"--jobs", "2", "--next-second"},
         {"KARVEX_TEST_CLOCK=20261226-001738"}, {"20261226-001738", "20261226-001739"}},
        {"in the same second", "snapshot_driver_clock", {"--jobs", "2"},
         {"KARVEX_TEST_CLOCK=20261226-001738"}, {"20261226-001738", "20261226-001739"}},
    };
    tree.Write("c/CONFIG.SYS", "REM boot\r\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(tree.Path("c/HOME/OS2KARVEX"));
        RunResult r = Driver(c.args, c.env, c.program);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        std::vector<std::string> names = ListNames();
        ASSERT_EQ(names.size(), 2u);
        EXPECT_LT(names[0], names[1]);
        if (!c.names.empty()) {
            EXPECT_EQ(names, c.names);
        }

        const std::string head = std::string("Creating new directory: C:\\HOME\\OS2KARVEX\\") + kMask + "\n" +
                                 Found("HOME") + Ignore("home") + X("HOME") + Dots() +
                                 Found("OS2KARVEX") + Ignore("home/os2karvex") +
                                 X("HOME/OS2KARVEX") + Dots();
        const std::string capsule = std::string("ignore? {home/os2karvex/") + kMask + "}\n";
        const std::string enter = X(std::string("HOME/OS2KARVEX/") + kMask) + Dots();
        EXPECT_EQ(MaskTimes(r.out),
                  std::string("Creating new directory: C:\\HOME\\OS2KARVEX\n") +
                  head + Found(kMask) + capsule + enter + "C:\\CONFIG.SYS\n" + Listed(1) +
                  head + Found(kMask) + capsule + Found(kMask) + capsule + enter +
                  "C:\\HOME/OS2KARVEX/" + kMask + "/crcdata.csv\n" +
                  "C:\\HOME/OS2KARVEX/" + kMask + "/crcrules.txt\n" +
                  "C:\\HOME/OS2KARVEX/" + kMask + "/crcseal.txt\n" + enter + "C:\\CONFIG.SYS\n" +
                  Listed(4));

        /* The first capsule, finished before the second job, is recorded
         * with its real content, its rules file and its seal too; neither
         * job records the CSV it writes or the list it appends to. */
        std::string csv1 = StoreFile(names[0] + "/crcdata.csv");
        EXPECT_EQ(csv1, Rec("CONFIG.SYS", "REM boot\r\n") + kEnd);
        EXPECT_EQ(StoreFile(names[1] + "/crcdata.csv"),
                  Rec("HOME/OS2KARVEX/" + names[0] + "/crcdata.csv", csv1) +
                  Rec("HOME/OS2KARVEX/" + names[0] + "/crcrules.txt", kEnd) +
                  Rec("HOME/OS2KARVEX/" + names[0] + "/crcseal.txt",
                      StoreFile(names[0] + "/crcseal.txt")) +
                  Rec("CONFIG.SYS", "REM boot\r\n") + kEnd);
    }
}

/* A taken name is waited out for as long as the names ahead are taken by
 * jobs that have not listed them: each is a second of its own.  Only a
 * clock behind the newest listed capsule is refused, at once and with
 * that reason: the job writes nothing and --collect fails; behind it with
 * its name free, the job takes the name.  The clock is the test's
 * (karvex_agent_clock), so the seconds cost no time. */
TEST_P(SnapshotJob, TakenCapsuleNameIsWaitedOutOrRefused)
{
    struct Case {
        const char *why;
        int cTakenDirs;             /* 20261226-001738 and the seconds after it */
        bool fFileFirst;            /* the first name is a file, not a folder */
        const char *newest;         /* listed after 20261226-001737, "" for none */
        int status;
        const char *last;           /* the last console line */
    } cases[] = {
        {"a file holds the name", 0, true, "", 0,
         "Capsule 20261226-001739 listed: 1 files recorded, 0 left out\n"},
        {"taken for four seconds", 5, false, "", 0,
         "Capsule 20261226-001743 listed: 1 files recorded, 0 left out\n"},
        {"taken for longer than five seconds", 7, false, "", 0,
         "Capsule 20261226-001745 listed: 1 files recorded, 0 left out\n"},
        {"taken, the newest capsule in the same second", 1, false, "20261226-001738", 0,
         "Capsule 20261226-001739 listed: 1 files recorded, 0 left out\n"},
        {"taken, the clock behind the newest capsule", 1, false, "20261226-001745", 1,
         "Snapshot refused: the capsule name 20261226-001738 is taken; "
         "the clock is behind the newest capsule 20261226-001745\n"},
        {"free, the clock behind the newest capsule", 0, false, "20261226-001745", 0,
         "Capsule 20261226-001738 listed: 1 files recorded, 0 left out\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TempTree t;
        t.Write("c/CONFIG.SYS", "REM boot\r\n");
        std::string listBefore = "20261226-001737\r\n";
        if (*c.newest)
            listBefore += std::string(c.newest) + "\r\n";
        t.Write("d/HOME/OS2KARVEX/os2karvex.list", listBefore);
        if (c.fFileFirst)
            t.Write("d/HOME/OS2KARVEX/20261226-001738", "not a capsule");
        for (int i = 0; i < c.cTakenDirs; i++)
            t.Mkdir("d/HOME/OS2KARVEX/20261226-0017" + std::to_string(38 + i));
        RunOptions opt;
        opt.argv = {BinPath("karvex_agent_clock"), "--collect"};
        opt.env = {"OS2_DRIVE_C=" + t.Path("c"), "OS2_DRIVE_D=" + t.Path("d"), "OS2_BOOT_DRIVE=C",
                   "HOME=D:\\HOME", "DISPLAY", "KARVEX_TEST_CLOCK=20261226-001738"};
        opt.cwd = t.Path("d");
        RunResult r = karvex_test::Run(opt);
        EXPECT_EQ(r.exitStatus, c.status) << r.out << r.err;
        EXPECT_EQ(LastLine(r.out), c.last) << r.out;
        std::string list = t.Read("d/HOME/OS2KARVEX/os2karvex.list");
        if (c.status == 0) {
            EXPECT_EQ(list, listBefore + LastLine(r.out).substr(8, 15) + "\r\n");
        } else {
            EXPECT_EQ(list, listBefore);
            EXPECT_EQ(r.out.find("Creating new directory"), std::string::npos) << r.out;
            for (int i = 0; i < c.cTakenDirs; i++)
                EXPECT_TRUE(std::filesystem::is_empty(
                    t.Path("d/HOME/OS2KARVEX/20261226-0017" + std::to_string(38 + i))));
        }
    }
}

/* Two --collect processes at once on one store, each of its own boot drive
 * with other files: each job's console line names its own capsule and
 * counts exactly the records of its own CSV, which holds its own drive
 * alone.  On the test's clock both start in the same second every time; on
 * the real one they mostly do. */
TEST_P(SnapshotJob, TwoProcessesOnOneStoreEachListTheirOwnCapsule)
{
    struct Case {
        const char *why;
        const char *program;
        const char *clock;          /* KARVEX_TEST_CLOCK, or "" for the real clock */
    } cases[] = {
        {"the same instant", "karvex_agent_clock", "20261226-001738"},
        {"the real clock", "karvex-agent", ""},
    };
    const char kScript[] =
        "\"$1\" --collect > \"$2/c.out\" 2> \"$2/c.err\" & c=$!\n"
        "OS2_BOOT_DRIVE=D \"$1\" --collect > \"$2/d.out\" 2> \"$2/d.err\" & d=$!\n"
        "wait $c; echo $? > \"$2/c.rc\"\n"
        "wait $d; echo $? > \"$2/d.rc\"\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TempTree t;
        t.Write("c/CONFIG.SYS", "REM drive C\r\n");
        t.Write("c/OS2/OS2.INI", "ini");
        t.Write("d/AUTOEXEC.BAT", "REM drive D\r\n");
        t.Write("d/DOS/COMMAND.COM", "command");
        t.Write("d/DOS/HIMEM.SYS", "himem");
        t.Mkdir("s");
        t.Mkdir("out");
        const std::string csvC = Rec("OS2/OS2.INI", "ini") + Rec("CONFIG.SYS", "REM drive C\r\n") + kEnd;
        const std::string csvD = Rec("DOS/COMMAND.COM", "command") + Rec("DOS/HIMEM.SYS", "himem") +
                                 Rec("AUTOEXEC.BAT", "REM drive D\r\n") + kEnd;
        RunOptions opt;
        opt.argv = {"/bin/sh", "-c", kScript, "sh", BinPath(c.program), t.Path("out")};
        opt.env = {"OS2_DRIVE_C=" + t.Path("c"), "OS2_DRIVE_D=" + t.Path("d"),
                   "OS2_DRIVE_S=" + t.Path("s"), "OS2_BOOT_DRIVE=C", "HOME=S:", "DISPLAY",
                   c.clock[0] ? std::string("KARVEX_TEST_CLOCK=") + c.clock : "KARVEX_TEST_CLOCK"};
        opt.cwd = t.Path("out");
        RunResult r = karvex_test::Run(opt);
        ASSERT_EQ(r.exitStatus, 0) << r.err;

        std::vector<std::string> names;
        for (const auto &[drive, csv] : {std::make_pair("c", csvC), std::make_pair("d", csvD)}) {
            SCOPED_TRACE(std::string("drive ") + drive);
            std::string out = t.Read(std::string("out/") + drive + ".out");
            EXPECT_EQ(t.Read(std::string("out/") + drive + ".rc"), "0\n") << out;
            std::string last = LastLine(out);
            ASSERT_EQ(last.rfind("Capsule ", 0), 0u) << out;
            std::string name = last.substr(8, 15);
            names.push_back(name);
            EXPECT_EQ(last, "Capsule " + name + " listed: " +
                            std::to_string(std::count(csv.begin(), csv.end(), '\n') - 1) +
                            " files recorded, 0 left out\n");
            EXPECT_EQ(t.Read("s/OS2KARVEX/" + name + "/crcdata.csv"), csv);
            EXPECT_FALSE(t.Exists("s/OS2KARVEX/" + name + "/crcdata.new"));
        }
        ASSERT_EQ(names.size(), 2u);
        EXPECT_NE(names[0], names[1]);
        std::vector<std::string> listed = NamesOf(t.Read("s/OS2KARVEX/os2karvex.list"));
        std::sort(listed.begin(), listed.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(listed, names);
        if (c.clock[0]) {
            EXPECT_EQ(names, (std::vector<std::string>{"20261226-001738", "20261226-001739"}));
        }
    }
}

TEST_P(SnapshotJob, JobStartedWhileOneRunsIsRefused)
{
    tree.Write("c/CONFIG.SYS", "REM boot\r\n");

    RunResult r = Driver({"--reenter"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    /* The second job is tried on its own thread when the walk hands the
     * first its first file, the capsule's own new CSV, which it passes over. */
    EXPECT_EQ(MaskTimes(r.out),
              std::string("Creating new directory: C:\\HOME\\OS2KARVEX\n") +
              "Creating new directory: C:\\HOME\\OS2KARVEX\\" + kMask + "\n" +
              Found("HOME") + Ignore("home") + X("HOME") +
              FirstStoreWalk() + "Snapshot refused: another snapshot is still being taken\n" +
              "C:\\CONFIG.SYS\n" + Listed(1));
    EXPECT_EQ(ListNames().size(), 1u);
}

/* A tree as deep as a 259-character path allows, one-letter names, walked
 * on a thread with the stack the agent gives its job: as the window starts
 * it, and on a bare thread of exactly that size, without the allowance the
 * host layer adds for itself. */
TEST_P(SnapshotJob, DeepestTreeFitsTheJobStack)
{
    std::string rel = "c";
    for (int i = 0; i < 127; i++)
        rel += "/a";
    tree.Write(rel + "/f", "deep");
    tree.Mkdir(rel + "/a");                         /* found, too deep to search */
    std::string deepRel = rel.substr(2) + "/f";     /* a/a/.../a/f */
    ASSERT_EQ(3 + deepRel.size(), 258u);

    for (const char *how : {"--thread", "--raw-thread"}) {
        SCOPED_TRACE(how);
        RunResult r = Driver({how});
        ASSERT_EQ(r.exitStatus, 0) << "signal " << r.termSignal << "\n" << r.err;
        EXPECT_NE(r.out.find("C:\\" + deepRel + "\n"), std::string::npos);
        std::vector<std::string> names = ListNames();
        ASSERT_FALSE(names.empty());
        std::string csv = StoreFile(names.back() + "/crcdata.csv");
        EXPECT_EQ(csv.substr(0, csv.find("\r\n") + 2), Rec(deepRel, "deep"));
        EXPECT_EQ(csv.substr(csv.size() - 7), kEnd);
    }
    EXPECT_EQ(ListNames().size(), 2u);
}

/* A system that refuses the query of all 31 system values: the agent takes
 * A: as its boot drive, and the capsule's paths are relative to A:\. */
TEST_P(SnapshotJob, FailedBootDriveQueryWalksDriveA)
{
    tree.Write("a/AUTOEXEC.BAT", "123456789");
    tree.Write("a/DOS/COMMAND.COM", "dos");

    RunResult r = Driver({"--print-boot"}, {"OS2_DRIVE_A=" + tree.Path("a")}, "snapshot_driver_oldsys");
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(MaskTimes(r.out),
              std::string("QueryBootDrive 1 A:\n") +
              "Creating new directory: C:\\HOME\\OS2KARVEX\n" +
              "Creating new directory: C:\\HOME\\OS2KARVEX\\" + kMask + "\n" +
              Found("DOS") + Ignore("dos") + X("DOS") + Dots() + "A:\\DOS/COMMAND.COM\n" +
              "A:\\AUTOEXEC.BAT\n" + Listed(2));
    std::vector<std::string> names = ListNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(StoreFile(names[0] + "/crcdata.csv"),
              Rec("DOS/COMMAND.COM", "dos") + RecRaw("AUTOEXEC.BAT", 9, -873187034) + kEnd);
}

TEST_P(SnapshotJob, BootDriveQuery)
{
    struct Case {
        const char *value;
        const char *line;
    } cases[] = {
        {"C", "QueryBootDrive 0 C:\n"},
        {"e", "QueryBootDrive 0 E:\n"},
        {"qq", "QueryBootDrive 2 \n"},     /* not one letter: no drive, not Q: */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        tree.Mkdir("e");
        RunResult r = Driver({"--print-boot"}, {std::string("OS2_BOOT_DRIVE=") + c.value,
                                                "OS2_DRIVE_E=" + tree.Path("e")});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.line);
    }
}

/* ---- A capsule that is not whole is not listed ----------------------- */

const char kEarlier[] = "20200101-000000\r\n";


TEST_P(SnapshotJob, CapsuleDirectoryTooLongForThePathLimit)
{
    /* A store of 244 characters: its list path (259) still fits, the
     * capsule directory (260) does not, so the CSV can never be written. */
    std::string home = "D:";
    std::string hostHome = "d";
    for (int i = 0; i < 4; i++) {
        home += "\\" + std::string(49, 'b');
        hostHome += "/" + std::string(49, 'b');
    }
    home += "\\" + std::string(31, 'c');
    hostHome += "/" + std::string(31, 'c');
    ASSERT_EQ(home.size() + 10, 244u);
    tree.Write(hostHome + "/OS2KARVEX/os2karvex.list", kEarlier);
    tree.Write("c/CONFIG.SYS", "REM boot\r\n");

    RunResult r = Driver({}, {"OS2_DRIVE_D=" + tree.Path("d"), "HOME=" + home});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(MaskTimes(LastLine(r.out)),
              std::string("Capsule ") + kMask +
              " not listed: the capsule directory could not be created (rc 206)\n");
    EXPECT_EQ(tree.Read(hostHome + "/OS2KARVEX/os2karvex.list"), kEarlier);
}

/* A store on a small file system of its own, in a mount namespace of the
 * test's own; the list is copied out before the namespace goes. */
class SnapshotOnFullStore : public SnapshotJob {
protected:
    /* The store holds the list of kEarlier; prep (shell, the store as $1)
     * runs before the job.  Afterwards list.out is the list, ls.out the
     * store's entries and csvs.out every CSV left in it. */
    RunResult RunOnTmpfs(const std::string &options, const std::string &prep)
    {
        tree.Mkdir("d/HOME/OS2KARVEX");
        tree.Write("c/CONFIG.SYS", "REM boot\r\n");
        std::string script =
            "mount -t tmpfs -o " + options + " karvex-test \"$1\" || exit 77\n"
            "printf '20200101-000000\\r\\n' > \"$1/os2karvex.list\" || exit 1\n" + prep +
            "\"$2\"\n"
            "rc=$?\n"
            "cp \"$1/os2karvex.list\" \"$3\"\n"
            "ls \"$1\" > \"$4\"\n"
            "(cd \"$1\" && find . -name 'crcdata.*') > \"$4.csvs\"\n"
            "exit $rc\n";
        RunOptions opt;
        opt.argv = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh",
                    tree.Path("d/HOME/OS2KARVEX"), BinPath("snapshot_driver"),
                    tree.Path("list.out"), tree.Path("ls.out")};
        opt.env = {"OS2_DRIVE_C=" + tree.Path("c"), "OS2_DRIVE_D=" + tree.Path("d"),
                   "OS2_BOOT_DRIVE=C", "HOME=D:\\HOME"};
        opt.cwd = tree.Path("work");
        return karvex_test::Run(opt);
    }
};

TEST_P(SnapshotOnFullStore, NoRoomForTheCapsuleDirectory)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    /* Two inodes: the root and the list; the capsule directory gets none. */
    RunResult r = RunOnTmpfs("size=64k,nr_inodes=2", "");
    if (r.exitStatus == 77 || !tree.Exists("list.out"))
        GTEST_SKIP() << "cannot mount a tmpfs in a private namespace: " << r.err;
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(MaskTimes(LastLine(r.out)).rfind(std::string("Capsule ") + kMask +
                                               " not listed: the capsule directory could not be created", 0),
              0u) << r.out;
    EXPECT_EQ(tree.Read("list.out"), kEarlier);
    EXPECT_EQ(tree.Read("ls.out"), "os2karvex.list\n");
}

TEST_P(SnapshotOnFullStore, DiskFullWhileWritingTheCsv)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    /* The filler takes every page; the list's page still has room for a
     * line, so only the job's own check keeps the broken capsule out. */
    RunResult r = RunOnTmpfs("size=64k", "head -c 1M /dev/zero > \"$1/filler\" 2>/dev/null\n");
    if (r.exitStatus == 77 || !tree.Exists("list.out"))
        GTEST_SKIP() << "cannot mount a tmpfs in a private namespace: " << r.err;
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::string last = MaskTimes(LastLine(r.out));
    EXPECT_EQ(last.rfind(std::string("Capsule ") + kMask + " not listed: ", 0), 0u) << r.out;
    EXPECT_NE(last.find("crcdata.csv"), std::string::npos) << last;
    EXPECT_NE(last.find("(No space left on device)"), std::string::npos) << last;
    EXPECT_EQ(tree.Read("list.out"), kEarlier);
    EXPECT_EQ(tree.Read("ls.out.csvs"), "") << "the cut CSV was left behind";
}

/* The disk fills up just as the list line is appended, so that its name
 * and CR reach the disk and its line feed does not.  The list must stay as
 * it was, not end in a name without its line feed that the next name would
 * be glued to.  Two ways to fill the disk: a small file system whose last
 * three free pages the CSV, its rules file and its seal took, while the list's page
 * has room for 16 of the line's 17 bytes (root only), and a write that
 * runs out of room part way (snapshot_driver_fullwrite), which needs
 * nothing of the host. */
TEST_P(SnapshotOnFullStore, DiskFullWhileAppendingToTheList)
{
    std::string list;
    for (int i = 0; i < 240; i++)           /* 4,080 bytes: 16 short of a page */
        list += kEarlier;
    struct Case {
        const char *why;
        bool fTmpfs;
    } cases[] = {
        {"a small file system", true},
        {"a write that runs out of room", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(tree.Path("d"));
        std::filesystem::remove(tree.Path("list.out"));
        RunResult r;
        if (c.fTmpfs) {
            if (geteuid() != 0)
                continue;                   /* mounting needs root; the other row runs */
            r = RunOnTmpfs("size=64k",
                           "i=1; while [ $i -lt 240 ]; do printf '20200101-000000\\r\\n'; "
                           "i=$((i+1)); done >> \"$1/os2karvex.list\"\n"
                           "head -c 1M /dev/zero > \"$1/filler\" 2>/dev/null\n"
                           "truncate -s -12288 \"$1/filler\"\n");
            if (r.exitStatus == 77 || !tree.Exists("list.out"))
                continue;                   /* no private mount here; the other row runs */
        } else {
            tree.Write("d/HOME/OS2KARVEX/os2karvex.list", list);
            tree.Write("c/CONFIG.SYS", "REM boot\r\n");
            r = Driver({}, {"OS2_DRIVE_D=" + tree.Path("d"), "HOME=D:\\HOME",
                            "KARVEX_TEST_FULL_FILE=os2karvex.list"},
                       "snapshot_driver_fullwrite");
            tree.Write("list.out", tree.Read("d/HOME/OS2KARVEX/os2karvex.list"));
        }
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(MaskTimes(LastLine(r.out)),
                  std::string("Capsule ") + kMask +
                  " not listed: the capsule list could not be written (No space left on device)\n")
            << r.out;
        std::string after = tree.Read("list.out");
        EXPECT_TRUE(after == list) << "the list ends in \"" << after.substr(after.size() - 20) << "\"";
    }
}

/* Two jobs append to one list while the disk is full: job A is held just
 * before it opens the list (snapshot_driver_gate), job B runs to its end
 * meanwhile and lists its capsule in the room left on the list's last
 * page, then A's line finds no room.  A's cut back must take only what A
 * wrote: B said its capsule was listed, and it must stay listed.  The
 * store is a small tmpfs in a mount namespace of the test's own. */
TEST_P(SnapshotJob, AFailedAppendNeverCutsAnotherJobsLine)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const std::string store = tree.Path("d/HOME/OS2KARVEX");
    tree.Mkdir("d/HOME/OS2KARVEX");
    tree.Write("c/CONFIG.SYS", "REM boot\r\n");
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("karvex-test", store.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs in a private namespace";
    /* 239 lines: 33 bytes left on the page, room for one line of 17. */
    std::string list;
    for (int i = 0; i < 239; i++)
        list += kEarlier;
    tree.Write("d/HOME/OS2KARVEX/os2karvex.list", list);
    tree.Mkdir("gate");
    ASSERT_EQ(mkfifo(tree.Path("gate/reached").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(tree.Path("gate/go").c_str(), 0600), 0);
    const std::vector<std::string> env = {"OS2_DRIVE_D=" + tree.Path("d"), "HOME=D:\\HOME"};

    pid_t pidA = fork();
    ASSERT_GE(pidA, 0);
    if (pidA == 0) {
        std::vector<std::string> envA = env;
        envA.push_back("KARVEX_TEST_CLOCK=20261226-020000");
        envA.push_back("KARVEX_TEST_LIST_GATE=" + tree.Path("gate"));
        RunResult r = Driver({}, envA, "snapshot_driver_gate");
        karvex_test::WriteFile(tree.Path("a.out"), r.out);
        _exit(r.exitStatus == 0 ? 0 : 1);
    }
    int fdReached = open(tree.Path("gate/reached").c_str(), O_RDONLY);
    ASSERT_GE(fdReached, 0);
    close(fdReached);                       /* A has written its CSV and waits */
    /* Every page but three, for B's CSV, rules file and seal, goes to a
     * filler. */
    struct statvfs vfs;
    ASSERT_EQ(statvfs(store.c_str(), &vfs), 0);
    unsigned long long cbFree = (unsigned long long)vfs.f_bavail * vfs.f_frsize;
    ASSERT_GE(cbFree, 3 * 4096u);
    tree.Write("d/HOME/OS2KARVEX/filler", std::string(cbFree - 3 * 4096, 'f'));
    RunResult b = Driver({}, {env[0], env[1], "KARVEX_TEST_CLOCK=20261226-020100"},
                         "snapshot_driver_gate");
    int fdGo = open(tree.Path("gate/go").c_str(), O_WRONLY);
    ASSERT_GE(fdGo, 0);
    close(fdGo);
    int iStatus = 0;
    ASSERT_EQ(waitpid(pidA, &iStatus, 0), pidA);
    ASSERT_EQ(b.exitStatus, 0) << b.err;
    EXPECT_EQ(LastLine(b.out), "Capsule 20261226-020100 listed: 1 files recorded, 0 left out\n");
    EXPECT_EQ(LastLine(tree.Read("a.out")),
              "Capsule 20261226-020000 not listed: the capsule list could not be written"
              " (No space left on device)\n");
    std::string after = tree.Read("d/HOME/OS2KARVEX/os2karvex.list");
    EXPECT_TRUE(after == list + "20261226-020100\r\n")
        << "the list ends in \"" << after.substr(list.size() - 17) << "\"";
}

/* The test's end of a gate's named pipe "reached": true once the job has
 * opened and closed it, false when it has not within msWait (a job that
 * never reaches its gate fails the test, it does not hang it). */
bool GateReached(const std::string &fifo, int msWait)
{
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct pollfd pfd = {fd, POLLIN, 0};
    bool fReached = poll(&pfd, 1, msWait) > 0 && (pfd.revents & (POLLHUP | POLLIN)) != 0;
    close(fd);
    return fReached;
}

/* A gate's two named pipes in the folder dir of the tree. */
void MakeGate(const TempTree &tree, const std::string &dir)
{
    tree.Mkdir(dir);
    ASSERT_EQ(mkfifo(tree.Path(dir + "/reached").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(tree.Path(dir + "/go").c_str(), 0600), 0);
}

void OpenGate(const TempTree &tree, const std::string &dir)
{
    int fd = open(tree.Path(dir + "/go").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    close(fd);
}

/* Job A holds the list's lock (held at the gate just after it took it);
 * job B, started meanwhile, finds the lock held and waits, without ever
 * giving up or appending: A lets go of the gate only after B has been
 * refused once, so B's line can only come after A's.  Without the lock, B
 * would append first, or A and B would race for the list's end. */
TEST_P(SnapshotJob, AJobWaitsForTheListLockAnotherJobHolds)
{
    tree.Write("c/CONFIG.SYS", "REM boot\r\n");
    tree.Write("c/HOME/OS2KARVEX/os2karvex.list", kEarlier);
    MakeGate(tree, "gateA");
    MakeGate(tree, "gateB");
    alarm(120);
    auto Job = [&](const char *pszClock, const char *pszGate, const char *pszAt, const char *pszOut) {
        pid_t pid = fork();
        if (pid == 0) {
            RunResult r = Driver({}, {std::string("KARVEX_TEST_CLOCK=") + pszClock,
                                      "KARVEX_TEST_LIST_GATE=" + tree.Path(pszGate),
                                      std::string("KARVEX_TEST_LIST_GATE_AT=") + pszAt},
                                 "snapshot_driver_gate");
            karvex_test::WriteFile(tree.Path(pszOut), r.out);
            _exit(r.exitStatus == 0 ? 0 : 1);
        }
        return pid;
    };
    pid_t pidA = Job("20261226-030000", "gateA", "locked", "a.out");
    ASSERT_GE(pidA, 0);
    ASSERT_TRUE(GateReached(tree.Path("gateA/reached"), 60000)) << "A never held the list's lock";
    pid_t pidB = Job("20261226-030100", "gateB", "refused", "b.out");
    ASSERT_GE(pidB, 0);
    bool fBRefused = GateReached(tree.Path("gateB/reached"), 60000);
    /* What is listed while A holds the lock and B waits: nothing new. */
    std::string listHeld = tree.Read("c/HOME/OS2KARVEX/os2karvex.list");
    OpenGate(tree, "gateA");
    int iStatus = -1;
    ASSERT_EQ(waitpid(pidA, &iStatus, 0), pidA);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    if (fBRefused)
        OpenGate(tree, "gateB");
    ASSERT_EQ(waitpid(pidB, &iStatus, 0), pidB);
    alarm(0);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    EXPECT_TRUE(fBRefused) << "B never met A's held lock";
    EXPECT_EQ(listHeld, kEarlier);
    EXPECT_EQ(LastLine(tree.Read("a.out")), "Capsule 20261226-030000 listed: 1 files recorded, 0 left out\n");
    /* B's walk comes after A's capsule is whole, and records it. */
    EXPECT_EQ(LastLine(tree.Read("b.out")), "Capsule 20261226-030100 listed: 4 files recorded, 0 left out\n");
    EXPECT_EQ(tree.Read("c/HOME/OS2KARVEX/os2karvex.list"),
              std::string(kEarlier) + "20261226-030000\r\n20261226-030100\r\n");
}

KARVEX_BOTH_MODES(SnapshotJob);
KARVEX_BOTH_MODES(SnapshotOnFullStore);

}  // namespace

namespace {

/* The path fields of a CSV, sorted. */
std::vector<std::string> CsvPaths(const std::string &csv)
{
    std::vector<std::string> paths;
    size_t at = 0;
    while ((at = csv.find('"', at)) != std::string::npos) {
        size_t end = csv.find('"', at + 1);
        paths.push_back(csv.substr(at + 1, end - at - 1));
        at = csv.find('\n', end);
        if (at == std::string::npos)
            break;
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

/* Anchored entries name one folder from the root, in any letter case, and
 * nothing of the same name elsewhere; included folders are walked although
 * hidden, with all below them and the hidden folders on the way, while
 * ignore entries still apply inside them.  The entries the walk used are
 * kept in the capsule's rules file, one a line. */
TEST_P(SnapshotJob, AnchoredAndIncludedFolders)
{
    tree.Mkdir("d/HOME");
    ::rmdir(tree.Path("c/HOME").c_str());
    for (const char *rel : {"etc/tmpfiles.d/a.conf", "Tmp/x", "run/x", "usr/lib/run/y", "myrun/z",
                            "root/.ssh/authorized_keys", "root/.ssh/old/key", "root/.ssh/.keep/k",
                            "root/.cache/c", "root/profile", "home/u/.config/app/a",
                            "home/u/.config/own", "home/u/.config/.secret/s", "home/u/.local/l"})
        tree.Write(std::string("c/") + rel, rel);
    RunResult r = Driver({}, {"OS2_DRIVE_D=" + tree.Path("d"), "HOME=D:\\HOME",
                              "KARVEX_IGNORE=/tmp;\\run;/root/.ssh//old/",
                              "KARVEX_INCLUDE=/root/.ssh;\\home\\u\\.config\\app"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    std::vector<std::string> names = NamesOf(tree.Read("d/HOME/OS2KARVEX/os2karvex.list"));
    ASSERT_EQ(names.size(), 1u) << r.out;
    const std::string capsule = "d/HOME/OS2KARVEX/" + names[0];
    EXPECT_EQ(CsvPaths(tree.Read(capsule + "/crcdata.csv")),
              (std::vector<std::string>{"etc/tmpfiles.d/a.conf", "home/u/.config/app/a", "home/u/.config/own",
                                        "myrun/z", "root/.ssh/.keep/k", "root/.ssh/authorized_keys",
                                        "root/profile", "usr/lib/run/y"}));
    EXPECT_EQ(tree.Read(capsule + "/crcrules.txt"),
              "ignore /tmp\r\nignore /run\r\nignore /root/.ssh/old\r\n"
              "include /root/.ssh\r\ninclude /home/u/.config/app\r\n[END]\r\n");
    const std::string err = MaskTimes(r.err);
    for (const char *line : {"Left out (ignore list \"/tmp\"): C:\\Tmp\r\n",
                             "Left out (ignore list \"/run\"): C:\\run\r\n",
                             "Left out (ignore list \"/root/.ssh/old\"): C:\\root/.ssh/old\r\n",
                             "Left out (a hidden folder): C:\\root/.cache\r\n",
                             "Left out (a hidden folder): C:\\home/u/.config/.secret\r\n",
                             "Left out (a hidden folder): C:\\home/u/.local\r\n"})
        EXPECT_NE(err.find(line), std::string::npos) << line << err;
}

/* A capsule taken without extra entries still keeps its rules file: the
 * end line alone. */
TEST_P(SnapshotJob, RulesFileWithoutEntries)
{
    tree.Mkdir("d/HOME");
    tree.Write("c/CONFIG.SYS", "REM\r\n");
    RunResult r = Driver({}, {"OS2_DRIVE_D=" + tree.Path("d"), "HOME=D:\\HOME", "KARVEX_IGNORE",
                              "KARVEX_INCLUDE"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    std::vector<std::string> names = NamesOf(tree.Read("d/HOME/OS2KARVEX/os2karvex.list"));
    ASSERT_EQ(names.size(), 1u) << r.out;
    EXPECT_EQ(tree.Read("d/HOME/OS2KARVEX/" + names[0] + "/crcrules.txt"), "[END]\r\n");
}

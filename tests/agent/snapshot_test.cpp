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

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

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
std::string Listed(int cRecords)
{
    return std::string("Capsule ") + kMask + " listed: " + std::to_string(cRecords) +
           " files recorded\n";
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
              "C:\\CONFIG.SYS\n" + Listed(6));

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
              "C:\\.profile\n" + "C:\\budget, 2026.csv\n" + "C:\\empty.txt\n" + Listed(3));

    std::vector<std::string> names = ListNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(MaskTimes(StoreFile(names[0] + "/crcdata.csv")),
              Rec(".profile", "hidden") +
              Rec("budget, 2026.csv", "a,b\r\n") + RecRaw("empty.txt", 0, 0) + kEnd);
}

TEST_P(SnapshotJob, SystemDirectoryNotEntered)
{
    tree.Write("c/SYSDIR/inner.txt", "system dir");
    const char attr[] = "0x4";
    if (setxattr(tree.Path("c/SYSDIR").c_str(), "user.DOSATTRIB", attr, sizeof(attr) - 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes on " << tree.Root();

    RunResult r = Driver({});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out.find("SYSDIR"), std::string::npos) << r.out;
    std::vector<std::string> names = ListNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(MaskTimes(StoreFile(names[0] + "/crcdata.csv")), kEnd);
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

TEST_P(SnapshotJob, TwoJobsInDifferentSecondsMakeTwoCapsules)
{
    tree.Write("c/CONFIG.SYS", "REM boot\r\n");

    RunResult r = Driver({"--jobs", "2", "--next-second"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::vector<std::string> names = ListNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_LT(names[0], names[1]);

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
              "C:\\HOME/OS2KARVEX/" + kMask + "/crcdata.csv\n" + enter + "C:\\CONFIG.SYS\n" +
              Listed(2));

    /* The first capsule, finished before the second job, is recorded with
     * its real content; neither job records the CSV it writes or the list
     * it appends to. */
    std::string csv1 = StoreFile(names[0] + "/crcdata.csv");
    EXPECT_EQ(csv1, Rec("CONFIG.SYS", "REM boot\r\n") + kEnd);
    EXPECT_EQ(StoreFile(names[1] + "/crcdata.csv"),
              Rec("HOME/OS2KARVEX/" + names[0] + "/crcdata.csv", csv1) +
              Rec("CONFIG.SYS", "REM boot\r\n") + kEnd);
}

TEST_P(SnapshotJob, SecondJobInTheSameSecondReplacesTheCsvAndListsAgain)
{
    tree.Write("c/CONFIG.SYS", "REM boot\r\n");

    RunResult r = Driver({"--jobs", "2", "--same-second"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::vector<std::string> names = ListNames();
    ASSERT_EQ(names.size(), 2u);
    ASSERT_EQ(names[0], names[1]) << "the two jobs did not start within one second";

    const std::string job = std::string("Creating new directory: C:\\HOME\\OS2KARVEX\\") + kMask + "\n" +
                            Found("HOME") + Ignore("home") + X("HOME") + FirstStoreWalk();
    EXPECT_EQ(MaskTimes(r.out),
              std::string("Creating new directory: C:\\HOME\\OS2KARVEX\n") +
              job + "C:\\CONFIG.SYS\n" + Listed(1) +
              job + "C:\\CONFIG.SYS\n" + Listed(1));
    EXPECT_EQ(StoreFile(names[0] + "/crcdata.csv"), Rec("CONFIG.SYS", "REM boot\r\n") + kEnd);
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

/* The last console line of a job that could not list its capsule. */
std::string LastLine(const std::string &out)
{
    size_t end = out.size() > 0 ? out.size() - 1 : 0;
    size_t start = out.rfind('\n', end > 0 ? end - 1 : 0);
    return out.substr(start == std::string::npos ? 0 : start + 1);
}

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
    RunResult RunOnTmpfs(const std::string &options, bool fFill)
    {
        tree.Mkdir("d/HOME/OS2KARVEX");
        tree.Write("c/CONFIG.SYS", "REM boot\r\n");
        std::string script =
            "mount -t tmpfs -o " + options + " karvex-test \"$1\" || exit 77\n"
            "printf '20200101-000000\\r\\n' > \"$1/os2karvex.list\" || exit 1\n" +
            std::string(fFill ? "head -c 1M /dev/zero > \"$1/filler\" 2>/dev/null\n" : "") +
            "\"$2\"\n"
            "rc=$?\n"
            "cp \"$1/os2karvex.list\" \"$3\"\n"
            "ls \"$1\" > \"$4\"\n"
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
    RunResult r = RunOnTmpfs("size=64k,nr_inodes=2", false);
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
    RunResult r = RunOnTmpfs("size=64k", true);
    if (r.exitStatus == 77 || !tree.Exists("list.out"))
        GTEST_SKIP() << "cannot mount a tmpfs in a private namespace: " << r.err;
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::string last = MaskTimes(LastLine(r.out));
    EXPECT_EQ(last.rfind(std::string("Capsule ") + kMask + " not listed: ", 0), 0u) << r.out;
    EXPECT_NE(last.find("crcdata.csv"), std::string::npos) << last;
    EXPECT_NE(last.find("(No space left on device)"), std::string::npos) << last;
    EXPECT_EQ(tree.Read("list.out"), kEarlier);
}

KARVEX_BOTH_MODES(SnapshotJob);
KARVEX_BOTH_MODES(SnapshotOnFullStore);

}  // namespace

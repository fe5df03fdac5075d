/*
 * Faults of the capsule store itself: a store that may not be written, a
 * list that may not be appended to, and a disk that fills up while the
 * snapshot job writes crcdata.csv.  In each the new capsule must stay
 * unlisted with a console line saying why, and the capsule listed before it
 * must stay whole and the latest.
 *
 * For the full disk the store is a small file system of its own, mounted
 * on C:\HOME\OS2KARVEX inside a private mount namespace, so nothing of it
 * outlives the test; the walked files lie on the ordinary disk beside it
 * (and the walk does not enter the store, another file system).  A first
 * job takes a capsule while there is room; then the drive gains enough
 * files that their records no longer fit, and a second job runs out of room
 * part way through the CSV.  An analysis afterwards must compare against
 * the first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "faults.h"
#include "modes.h"

namespace {

/* Every case with one thread and with four. */
class StoreFaults : public karvex_test::BothModes {};
KARVEX_BOTH_MODES(StoreFaults);

using karvex_test::BinPath;
using karvex_test::EndedCleanly;
using karvex_test::FaultTree;
using karvex_test::FindRecord;
using karvex_test::Lines;
using karvex_test::ParseWholeCsv;
using karvex_test::RunOptions;
using karvex_test::RunResult;

/* Runs in the namespace: $1 store mount point, $2 fault_driver, $3 os2karvex,
 * $4 the files to add, $5 where they go, $6 the store's copy afterwards,
 * $7 the analyser's working folder. */
const char kScript[] =
    "mount -t tmpfs -o size=64k karvex-test \"$1\" || exit 77\n"
    "echo '=== job 1'\n"
    "\"$2\" || exit 1\n"
    "mv \"$4\" \"$5\" || exit 1\n"
    "echo '=== job 2'\n"
    "\"$2\" || exit 1\n"
    "printf 'RUN=X.EXE\\r\\n' >> \"$5/../CONFIG.SYS\"\n"
    "echo '=== analysis'\n"
    "(cd \"$7\" && printf ' ' | \"$3\" c:) || exit 1\n"
    "cp -r \"$1\" \"$6\" || exit 1\n";

TEST_P(StoreFaults, DiskFillsWhileTheCsvIsWritten)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    if (access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "unshare is not installed";

    FaultTree ft;
    ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
    ft.tree.Write("c/OS2/DLL/DOSCALL1.DLL", "123456789");
    ft.tree.Mkdir(karvex_test::kStoreRel);
    /* 600 records of some 220 bytes: twice what the 64 KiB store holds. */
    for (int i = 0; i < 600; i++) {
        char name[16];
        snprintf(name, sizeof name, "%04d-", i);
        ft.tree.Write("later/" + std::string(name) + std::string(200, 'n'), name);
    }

    RunOptions opt;
    opt.argv = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", kScript, "sh",
                ft.tree.Path(karvex_test::kStoreRel), BinPath("fault_driver"),
                BinPath("os2karvex"), ft.tree.Path("later"), ft.tree.Path("c/big"),
                ft.tree.Path("store.out"), ft.tree.Path("work")};
    opt.env = {"OS2_DRIVE_C=" + ft.tree.Path("c"), "OS2_BOOT_DRIVE=C", "HOME=C:\\HOME"};
    opt.cwd = ft.tree.Path("work");
    opt.timeoutSeconds = 120;
    RunResult r = karvex_test::Run(opt);
    if (r.exitStatus == 77)
        GTEST_SKIP() << "cannot mount a tmpfs in a private namespace: " << r.err;
    ASSERT_TRUE(EndedCleanly(r)) << r.out;

    size_t job2 = r.out.find("=== job 2\n");
    size_t analysis = r.out.find("=== analysis\n");
    ASSERT_NE(job2, std::string::npos);
    ASSERT_NE(analysis, std::string::npos);
    std::vector<std::string> job2Lines = Lines(r.out.substr(job2, analysis - job2));
    ASSERT_GE(job2Lines.size(), 2u);
    const std::string &why = job2Lines.back();
    EXPECT_EQ(why.rfind("Capsule ", 0), 0u) << why;
    EXPECT_NE(why.find(" not listed: "), std::string::npos) << why;
    EXPECT_NE(why.find("crcdata.csv"), std::string::npos) << why;
    EXPECT_NE(why.find("(No space left on device)"), std::string::npos) << why;
    std::string second = why.substr(8, 15);

    /* Only the first capsule is listed, and it is whole. */
    std::string list = ft.tree.Read("store.out/os2karvex.list");
    std::vector<std::string> names = Lines(list);
    ASSERT_EQ(names.size(), 1u) << list;
    EXPECT_EQ(list, names[0] + "\r\n");
    EXPECT_NE(names[0], second);
    std::vector<karvex_test::CsvRecord> first =
        ParseWholeCsv(ft.tree.Read("store.out/" + names[0] + "/crcdata.csv"));
    EXPECT_EQ(first.size(), 2u);
    EXPECT_NE(FindRecord(first, "CONFIG.SYS"), nullptr);

    /* The CSV that the full disk cut short is removed: it could only
     * take room.  Its directory stays, so its name is never used again. */
    EXPECT_TRUE(ft.tree.Exists("store.out/" + second));
    EXPECT_FALSE(ft.tree.Exists("store.out/" + second + "/crcdata.new"));
    EXPECT_FALSE(ft.tree.Exists("store.out/" + second + "/crcdata.csv"));

    /* The analysis takes the first capsule and finds the one change. */
    std::string analyser = r.out.substr(analysis);
    EXPECT_NE(analyser.find("Found: 1 capsules"), std::string::npos) << analyser;
    EXPECT_NE(analyser.find("Success.\n"), std::string::npos) << analyser;
    ft.FindReport();
    EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>({"CRC changed: c:\\CONFIG.SYS"}));
}

/* The console's last line: why the capsule was not listed. */
std::string LastLine(const std::string &out)
{
    std::vector<std::string> lines = Lines(out);
    return lines.empty() ? std::string() : lines.back();
}

TEST_P(StoreFaults, StoreOrListThatMayNotBeWritten)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "as an ordinary user the job could change the modes back; run as root";
    const char kEarlier[] = "20200101-000000";
    struct Case {
        const char *why;
        mode_t storeMode;
        mode_t listMode;
        const char *reason;         /* what the console line says */
    };
    const Case cases[] = {
        {"the store may not be written", 0555, 0666,
         "the capsule directory could not be created (rc 5)"},
        {"the list may not be appended to", 0777, 0444,
         "the capsule list could not be opened (Permission denied)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        FaultTree ft;
        ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
        const std::string earlierCsv = karvex_test::RecordOf("CONFIG.SYS", "REM\r\n") + "[END]\r\n";
        ft.WriteCapsule(kEarlier, earlierCsv);
        /* nobody may walk the drive; the store and the list get the case's modes. */
        for (const char *dir : {"", "c", "c/HOME", "work"})
            ASSERT_EQ(chmod(ft.tree.Path(dir).c_str(), 0777), 0);
        const std::string store = ft.tree.Path(karvex_test::kStoreRel);
        ASSERT_EQ(chmod((store + "/os2karvex.list").c_str(), c.listMode), 0);
        ASSERT_EQ(chmod(store.c_str(), c.storeMode), 0);

        RunResult job = ft.Job({"--uid", "65534"});
        if (job.exitStatus == 77)
            GTEST_SKIP() << "cannot drop to the user nobody: " << job.err;
        ASSERT_TRUE(EndedCleanly(job));
        std::string why = LastLine(job.out);
        EXPECT_EQ(why.rfind("Capsule ", 0), 0u) << job.out;
        EXPECT_NE(why.find(std::string(" not listed: ") + c.reason), std::string::npos) << why;

        ASSERT_EQ(chmod(store.c_str(), 0755), 0);
        EXPECT_EQ(ft.ListNames(), std::vector<std::string>({kEarlier}));
        EXPECT_EQ(ft.Csv(kEarlier), earlierCsv);

        ft.tree.Write("c/CONFIG.SYS", "REM edited\r\n");
        RunResult r = ft.Analyse();
        ASSERT_TRUE(EndedCleanly(r));
        EXPECT_NE(r.out.find("Found: 1 capsules"), std::string::npos) << r.out;
        EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>({"CRC changed: c:\\CONFIG.SYS"}));
    }
}

}  // namespace

/*
 * The report as a whole on the built program: the directory, the index page
 * and its rows, the logo, the runtime page, and escaping of outside text.
 * Whole pages and consoles are compared with tests/golden/analyser, times
 * masked.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <filesystem>
#include <functional>

#include "analyser_run.h"

using namespace karvex_test;

namespace {

// The baseline run: nothing is missing or changed, so the golden files it is compared with also
// serve the later tests as the picture of an undisturbed report.
TEST(AnalyserReport, SoundDriveGivesTheWholeReport)
{
    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    env.driveC.Write("CONFIG.SYS", "PROTSHELL=C:\\OS2\\PMSHELL.EXE\r\n");
    // The record is made from the same text as the file just written, so the comparison finds no
    // change. Edit both strings together, or CONFIG.SYS turns up as changed.
    WriteCapsule(env.driveC, Record("CONFIG.SYS", "PROTSHELL=C:\\OS2\\PMSHELL.EXE\r\n") + "[END]\r\n");
    AnalyserOutcome out = RunAnalyser(env, {"c:"});

    EXPECT_EQ(out.run.exitStatus, 0);
    EXPECT_EQ(out.run.err, "");
    EXPECT_EQ(out.console, GoldenPage("sound/console.txt"));
    ASSERT_NE(out.reportDir, "");
    // The full list is compared, so a page too many fails as well as a page too few. The order of
    // the names matters.
    EXPECT_EQ(out.Entries(), (std::vector<std::string>{
                                 "karvex-changed.html", "karvex-dirs.html", "karvex-diskspace.html",
                                 "karvex-dlls.html", "logo.jpg", "nuvrasoft-runtime.html",
                                 "report.html"}));
    /* The disk-space page depends on the host's free space (diskspace_test). */
    for (const char *page : {"report.html", "karvex-changed.html", "karvex-dirs.html",
                             "karvex-dlls.html", "nuvrasoft-runtime.html"}) {
        SCOPED_TRACE(page);
        // Only the program's page is masked here; the golden file already holds the masked form.
        EXPECT_EQ(MaskTimes(out.Page(page)), GoldenPage(std::string("sound/") + page));
    }
    // The logo is copied byte for byte; only its name changes, from karvex.png to logo.jpg.
    EXPECT_EQ(out.Page("logo.jpg"), ReadFile(BinPath("karvex.png")));
}

// The name and the date line must come from one reading of the clock. Two readings would differ
// whenever a second passed between them, so the fields are compared one by one.
TEST(AnalyserReport, DirectoryNameAndDateLineShowOneInstant)
{
    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    AnalyserOutcome out = RunAnalyser(env, {"c:"});
    ASSERT_NE(out.reportDir, "");
    std::string dir = out.reportDir.substr(out.reportDir.rfind('/') + 1);
    // n takes the fields of the directory name, d those of the date line. cch takes the number of
    // characters read, through %n, which sscanf does not count in its result: six is still the
    // full score.
    int n[6] = {}, d[6] = {}, cch = 0;
    ASSERT_EQ(sscanf(dir.c_str(), "Karvex-report-%4d%2d%2d-%2d%2d%2d%n", &n[0], &n[1], &n[2], &n[3],
                     &n[4], &n[5], &cch), 6);
    // 14 characters of "Karvex-report-", 8 of date, a hyphen and 6 of time make 29.
    EXPECT_EQ(dir.size(), 29u);
    // Shows that the name ends with the seconds, since sscanf by itself would ignore any text
    // after them.
    EXPECT_EQ((size_t)cch, dir.size());
    std::string index = out.Page("report.html");
    size_t at = index.find("<P>Date: ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(sscanf(index.c_str() + at, "<P>Date: %4d/%2d/%2d, %2d:%2d:%2d", &d[0], &d[1], &d[2], &d[3],
                     &d[4], &d[5]), 6);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(n[i], d[i]) << "field " << i;
    /* Zero-padded: the masked forms match only when every field has its digits. */
    EXPECT_EQ(MaskTimes(dir), "Karvex-report-YYYYMMDD-HHMMSS");
    // 31 characters are the whole line: 9 for "<P>Date: ", 10 for the date, 2 for the comma and
    // space, 8 for the time and 2 for CR LF. The scan above would also accept a single digit such
    // as "7", so the padding needs this check of its own.
    EXPECT_EQ(MaskTimes(index.substr(at, 31)), "<P>Date: YYYY/MM/DD, HH:MM:SS\r\n");
    // Uses the raw output, because out.console has its times masked and could not show the real
    // name.
    EXPECT_NE(out.run.out.find("Creating new directory: " + dir + "\n"), std::string::npos);
}

// A file called lost+found must give the same index page as a drive without one; the row belongs
// to a directory only.
TEST(AnalyserReport, LostFoundRowOnlyForADirectory)
{
    static const struct {
        const char *why;
        int kind;                   /* 0 none, 1 directory, 2 file */
        bool row;
    } cases[] = {{"none", 0, false}, {"directory", 1, true}, {"file of that name", 2, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        AnalyserEnv env;
        LayOutSoundDrive(env.driveC);
        if (c.kind == 1)
            env.driveC.Mkdir("lost+found");
        if (c.kind == 2)
            env.driveC.Write("lost+found", "x");
        AnalyserOutcome out = RunAnalyser(env, {"c:"});
        ASSERT_NE(out.reportDir, "");
        // Whole pages are compared, so the row must appear in its place and change nothing else in
        // the index.
        EXPECT_EQ(MaskTimes(out.Page("report.html")),
                  GoldenPage(c.row ? "lost-found/report.html" : "sound/report.html"));
    }
}

/* The logo: the current directory's karvex.png, else the one shipped beside
 * the program (a build tree's bin folder); with neither the copy is logged
 * and nothing else changes. */
TEST(AnalyserReport, LogoFromTheCurrentDirectoryElseBesideTheProgram)
{
    static const struct {
        const char *where;
        bool ownLogo;               /* karvex.png of its own in the working folder */
        bool bareProgram;           /* the analyser copied to a folder holding nothing else */
    } cases[] = {
        {"current directory", true, false},
        {"beside the program", false, false},
        {"nowhere", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        AnalyserEnv env;
        // Stops the environment from putting its own karvex.png in the working folder, which would
        // hide the other two places.
        env.logo = false;
        // The text differs from the shipped logo, so the copy in the report tells which of the two
        // sources was used.
        if (c.ownLogo)
            env.cwd.Write("karvex.png", "not the shipped logo");
        // Declared outside the if block so that it lives until the run and the checks are over.
        TempTree bare;
        if (c.bareProgram) {
            env.program = bare.Path("os2karvex");
            std::filesystem::copy_file(BinPath("os2karvex"), env.program);
        }
        LayOutSoundDrive(env.driveC);
        WriteCapsule(env.driveC, "[END]\r\n");
        AnalyserOutcome out = RunAnalyser(env, {"c:"});
        // Holds for the "nowhere" row too: a logo that cannot be copied does not make the run
        // fail.
        EXPECT_EQ(out.run.exitStatus, 0);
        ASSERT_NE(out.reportDir, "");
        EXPECT_EQ(MaskTimes(out.Page("report.html")), GoldenPage("sound/report.html"));
        if (c.bareProgram) {
            // Code 2 is OS/2's "file not found". This log line is all that reports the loss, as
            // the index page is the same in all three rows.
            EXPECT_EQ(MaskTimes(out.run.err), "* DD Mon HH:MM:SS DosCopy(karvex.png,...) - rc 2\r\n");
            EXPECT_FALSE(std::filesystem::exists(out.reportDir + "/logo.jpg"));
        } else {
            EXPECT_EQ(out.run.err, "");
            EXPECT_EQ(out.Page("logo.jpg"), c.ownLogo ? std::string("not the shipped logo")
                                                      : ReadFile(BinPath("karvex.png")));
        }
    }
}

TEST(AnalyserReport, OutsideTextIsEscaped)
{
    /* Names from the drive and the capsule list become text, never markup. */
    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    // Holds all five characters that need escaping in one name: less-than, greater-than,
    // ampersand, apostrophe and double quote.
    const std::string capsule = "<b>&'caps\"ule";
    env.driveC.Write("<script>x.txt", "now");
    // 9000 bytes are 8.79 units of 1024, and the page is expected to show the truncated 8 Kbytes.
    env.driveE.Write(kDesktopDir + "/a&b <i>'q'.bin", std::string(9000, 'z'));
    // The first record gives the true size of "now", 3 bytes, with a wrong checksum, so only the
    // CRC line is expected for it. The second has four fields instead of three: the expected page
    // shows its second field with the number 4, and still lists its file, which was not created,
    // as missing.
    WriteCapsule(env.driveC,
                 "\"<script>x.txt\",\"3\",\"1\"\r\n"
                 "\"a&b.txt\",\"<i>&'\",\"0\",\"four\"\r\n"
                 "[END]\r\n",
                 capsule);
    AnalyserOutcome out = RunAnalyser(env, {"c:"});
    ASSERT_NE(out.reportDir, "");
    EXPECT_EQ(out.Page("karvex-changed.html"),
              ChangedPage("c:\\HOME\\OS2KARVEX\\&lt;b&gt;&amp;&#39;caps&quot;ule\\crcdata.csv",
                          "CRC changed: c:\\&lt;script&gt;x.txt\n"
                          "WRONG DATA: &lt;i&gt;&amp;&#39; = 4\n"
                          "MISSING: c:\\a&amp;b.txt\n"));
    std::string disk = out.Page("karvex-diskspace.html");
    EXPECT_NE(disk.find("Large file on Desktop: [" + kDesktopOs2 + "a&amp;b &lt;i&gt;&#39;q&#39;.bin] = [8 Kbytes]\r\n"),
              std::string::npos);
}

// Each row breaks the path from the list to the capsule to its CSV at another point. The
// changed-files page can read the same for several causes, so it is the console's last line that
// tells them apart.
TEST(AnalyserReport, NoFileComparedEndsWithItsReasonAfterTheWholeReport)
{
    /* Every page is written as in any run, and the one that shows no
     * change must not pass for a sound system: the run's last line names
     * the first cause and the status is 1.  A capsule of the end line alone
     * is a drive without a file, compared: a success. */
    const std::string store = "c:\\HOME\\OS2KARVEX\\";
    const std::string list = store + "os2karvex.list";
    // The doubled backslash is intended: with no capsule chosen the name between the two
    // separators is empty, and the page shows the path just so.
    const std::string noCapsuleCsv = store + "\\crcdata.csv";
    const std::string cutShort =
        "The capsule's file list has no end line: it is cut short, and the files after its "
        "last record were not compared.\n";
    const std::string listRel = "home/OS2KARVEX/os2karvex.list";
    const std::string csvRel = "home/OS2KARVEX/" + kCapsule + "/crcdata.csv";
    // Swaps in the program that can be made to fail a read, and tells it where: a byte offset, a
    // colon, and the file's path on the host. Offset 0 fails the first read. The file itself stays
    // intact, so the fault is the row's only cause of failure.
    auto readFault = [](AnalyserEnv &env, const std::string &rel, int off) {
        env.program = "os2karvex_readfault";
        env.moreEnv = {"KARVEX_TEST_READ_FAULT=" + std::to_string(off) + ":" + env.driveC.Path(rel)};
    };
    struct Case {
        const char *row;
        // Runs after the sound drive is laid out and before the analyser starts, so it may add
        // files and also change the program or its settings.
        std::function<void(AnalyserEnv &)> setUp;
        // The number of capsules the console is expected to report. It stays 0 when the list
        // cannot be read to its end, even if some lines were read.
        int cCapsules;
        std::string csvShown;
        std::string said;               /* on the changed-files page and the console */
        // Joined to the store's path to make the full reason, so it begins with a file or capsule
        // name below that folder.
        std::string why;                /* after the path on the last line; "" for success */
    };
    // The set-up functions that capture do so by reference, so the paths and readFault above must
    // outlive this table; all are locals of the same test.
    const Case cases[] = {
        {"no capsule store", [](AnalyserEnv &) {}, 0, noCapsuleCsv, kCsvNotRead,
         "os2karvex.list could not be read (No such file or directory)"},
        {"an empty list", [&](AnalyserEnv &env) { env.driveC.Write(listRel, ""); }, 0,
         noCapsuleCsv, kCsvNotRead, "os2karvex.list lists no capsule"},
        {"a list of short lines only", [&](AnalyserEnv &env) { env.driveC.Write(listRel, "abc\r\n\r\n"); },
         0, noCapsuleCsv, kCsvNotRead, "os2karvex.list lists no capsule"},
        {"a folder in the list's place", [&](AnalyserEnv &env) { env.driveC.Mkdir(listRel); }, 0,
         noCapsuleCsv, kCsvNotRead, "os2karvex.list could not be read (Is a directory)"},
        {"a list whose first read fails",
         [&](AnalyserEnv &env) {
             WriteCapsule(env.driveC, "[END]\r\n");
             readFault(env, listRel, 0);
         },
         0, noCapsuleCsv, kCsvNotRead, "os2karvex.list could not be read (Input/output error)"},
        /* The capsule read last need not be the latest. */
        {"a list whose read fails after its first line",
         [&](AnalyserEnv &env) {
             WriteCapsule(env.driveC, "[END]\r\n");
             // Replaces the list with one of two capsules, so that something is left to read after
             // the first line.
             env.driveC.Write(listRel, kCapsule + "\r\n20261223-101500\r\n");
             // The offset is the length of the first line with its CR LF, so the first name
             // arrives whole and the read fails at the second. No capsule may be used then, and
             // the count expected is 0.
             readFault(env, listRel, (int)kCapsule.size() + 2);
         },
         0, noCapsuleCsv, kCsvNotRead, "os2karvex.list could not be read (Input/output error)"},
        {"a listed capsule without its folder",
         [&](AnalyserEnv &env) { env.driveC.Write(listRel, kCapsule + "\r\n"); }, 1, kCsvPathShown,
         kCsvNotRead, kCapsule + "\\crcdata.csv could not be read (No such file or directory)"},
        {"a folder in the CSV's place",
         [&](AnalyserEnv &env) {
             env.driveC.Mkdir(csvRel);
             // The list is written by hand because the CSV's place is already taken by a folder;
             // the capsule must still be listed for the analyser to try its CSV.
             env.driveC.Write(listRel, kCapsule + "\r\n");
         },
         1, kCsvPathShown, kCsvNotRead, kCapsule + "\\crcdata.csv could not be read (Is a directory)"},
        {"a CSV whose first read fails",
         [&](AnalyserEnv &env) {
             WriteCapsule(env.driveC, "[END]\r\n");
             // Unlike the folder above, this CSV counts as opened, so the page says that the list
             // is cut short, the same text as for an empty CSV. Only the reason on the last line
             // shows that a read failed.
             readFault(env, csvRel, 0);
         },
         1, kCsvPathShown, cutShort, kCapsule + "\\crcdata.csv could not be read (Input/output error)"},
        {"an empty CSV", [&](AnalyserEnv &env) { WriteCapsule(env.driveC, ""); }, 1, kCsvPathShown,
         cutShort, kCapsule + "\\crcdata.csv holds no record and no end line"},
        {"a CSV of the end line alone", [&](AnalyserEnv &env) { WriteCapsule(env.driveC, "[END]\r\n"); },
         1, kCsvPathShown, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        AnalyserEnv env;
        LayOutSoundDrive(env.driveC);
        c.setUp(env);
        AnalyserOutcome out = RunAnalyser(env, {"c:"});
        // An empty reason marks a row that succeeds; it decides both the exit status and the last
        // line expected.
        bool fCompared = c.why.empty();
        EXPECT_EQ(out.run.exitStatus, fCompared ? 0 : 1);
        // The expected text is masked as well, since out.console is masked and the reason can hold
        // a capsule name made of a date and time.
        EXPECT_EQ(out.console,
                  MaskTimes(ConsoleRun(c.cCapsules, c.said, "",
                                       fCompared ? "Success.\n" : NoneCompared(store + c.why))));
        ASSERT_NE(out.reportDir, "");
        // The page carries the general message but not the reason, which appears on the console
        // alone.
        EXPECT_EQ(out.Page("karvex-changed.html"), ChangedPage(c.csvShown, c.said));
        // The same golden pages serve every row: trouble with the capsule must leave the rest of
        // the report as on a sound drive. The disk-space page is left out because its figures
        // depend on the host.
        for (const char *page : {"report.html", "karvex-dirs.html", "karvex-dlls.html",
                                 "nuvrasoft-runtime.html"}) {
            SCOPED_TRACE(page);
            EXPECT_EQ(MaskTimes(out.Page(page)), GoldenPage(std::string("sound/") + page));
        }
    }
}

}  // namespace

/*
 * Change detection on the built program: CSV records against files of the
 * fixture drive, the page karvex-changed.html and the progress lines.
 */
#include <gtest/gtest.h>

#include <utility>

#include "analyser_run.h"
#include "kittune.h"
#include "modes.h"

using namespace karvex_test;

namespace {

/* Every case with one thread and with four. */
class AnalyserChangedFiles : public BothModes {};
KARVEX_BOTH_MODES(AnalyserChangedFiles);

// The record and the disk spell the name in different case, so the unchanged case passes only if
// the lookup on the drive ignores case.
const std::string kDll = "OS2/DLL/DOSCALL1.DLL";
const std::string kDllOnDisk = "os2/dll/doscall1.dll";
const std::string kAllOnes("\xFF\xFF\xFF\xFF", 4);     /* CRC-32 0xFFFFFFFF */

struct RecordCase {
    const char *why;
    std::vector<std::pair<std::string, std::string>> files;    /* on drive C: */
    std::string csv;                                            /* as on disk */
    std::string lines;                                          /* page lines inside PRE */
    std::string progress;                                       /* console, "\r" ended */
    /* Why no file was compared, after the CSV's path; "" for a run that
     * compared and ends with "Success." */
    std::string noneCompared = "";
};

const std::string kNoWellFormed = " holds no well-formed record";

void RunRecordCases(const std::vector<RecordCase> &cases)
{
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.why);
        AnalyserEnv env;
        LayOutSoundDrive(env.driveC);
        for (const auto &f : c.files)
            env.driveC.Write(f.first, f.second);
        WriteCapsule(env.driveC, c.csv);
        AnalyserOutcome out = RunAnalyser(env, {"c:"});
        if (c.noneCompared.empty()) {
            EXPECT_EQ(out.run.exitStatus, 0);
            EXPECT_EQ(out.console, ConsoleRun(1, c.progress));
        } else {
            EXPECT_EQ(out.run.exitStatus, 1);
            EXPECT_EQ(out.console,
                      MaskTimes(ConsoleRun(1, c.progress, "", NoneCompared(kCsvPathShown + c.noneCompared))));
        }
        ASSERT_NE(out.reportDir, "");
        EXPECT_EQ(out.Page("karvex-changed.html"), ChangedPage(kCsvPathShown, c.lines));
    }
}

TEST_P(AnalyserChangedFiles, RecordsAgainstTheDrive)
{
    // The three records of ones.bin hold -1, 4294967295 and 0 for the same file. The first two are
    // spellings of its CRC and stay silent, so exactly one changed line is expected, from the
    // third.
    RunRecordCases({
        {"unchanged file leaves no trace", {{kDllOnDisk, "dos calls"}},
         Record(kDll, "dos calls") + "[END]\r\n", "", kDll + "\r"},
        {"other content", {{kDllOnDisk, "dos calls, patched"}},
         Record(kDll, "dos calls") + "[END]\r\n",
         "CRC changed: c:\\" + kDll + "\n", kDll + "\r"},
        {"deleted file", {},
         Record(kDll, "dos calls") + "[END]\r\n", "MISSING: c:\\" + kDll + "\n", kDll + "\r"},
        {"a directory where the file was", {{"os2/dll/doscall1.dll/inner", "x"}},
         Record(kDll, "dos calls") + "[END]\r\n", "MISSING: c:\\" + kDll + "\n", kDll + "\r"},
        {"signed and unsigned spelling of FFFFFFFF", {{"ones.bin", kAllOnes}},
         "\"ones.bin\",\"4\",\"-1\"\r\n\"ones.bin\",\"4\",\"4294967295\"\r\n\"ones.bin\",\"4\",\"0\"\r\n[END]\r\n",
         "CRC changed: c:\\ones.bin\n", "ones.bin\r"},
        {"empty file matches 0", {{"empty.txt", ""}},
         "\"empty.txt\",\"0\",\"0\"\r\n[END]\r\n", "", "empty.txt\r"},
        {"the size field plays no part", {{"a.txt", "abc"}},
         "\"a.txt\",\"999\",\"" + std::to_string((int32_t)Crc32Of("abc")) + "\"\r\n[END]\r\n", "", "a.txt\r"},
    });
}

TEST_P(AnalyserChangedFiles, FieldCountAndQuoting)
{
    const std::string crcA = std::to_string((int32_t)Crc32Of("a"));
    // A WRONG DATA line shows the second field and the number of fields. In the first case the
    // counts run 3, 4, 3: the step to four reports "12 = 4" and the step back reports "1 = 3",
    // though c.txt itself is well formed.
    RunRecordCases({
        {"four fields amid three: two WRONG DATA lines, still compared",
         {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}},
         Record("a.txt", "a") + "\"b.txt\",\"12\",\"0\",\"extra\"\r\n" + Record("c.txt", "c") + "[END]\r\n",
         "WRONG DATA: 12 = 4\nCRC changed: c:\\b.txt\nWRONG DATA: 1 = 3\n", "a.txt\r"},
        {"comma inside quotes is one field", {{"home/docs/budget, 2026.csv", "money"}},
         "\"home/docs/budget, 2026.csv\",\"5\",\"7\"\r\n[END]\r\n",
         "CRC changed: c:\\home/docs/budget, 2026.csv\n", "home/docs/budget, 2026.csv\r"},
        {"text between a closing quote and the comma is skipped", {{"a.txt", "a"}},
         "\"a.txt\"junk,\"1\"  ,\"" + crcA + "\"tail\r\n[END]\r\n", "", "a.txt\r"},
        {"a field open at the line end is dropped", {{"a.txt", "a"}},
         "\"a.txt\",\"1\",\"" + crcA + "\",\"open\r\n[END]\r\n", "", "a.txt\r"},
        {"[END] and blank lines are no records; records after [END] count", {{"a.txt", "a"}},
         "\r\n[END]\r\n\r\n\"gone.txt\",\"0\",\"0\"\r\n" + Record("a.txt", "a"),
         "MISSING: c:\\gone.txt\n", "gone.txt\r"},
    });
}

TEST_P(AnalyserChangedFiles, RecordsThatCannotBeComparedAreReportedNotOpened)
{
    /* None of these names exists: a comparison would show as MISSING. */
    std::string many;
    for (int i = 1; i <= 130; i++)
        many += (i > 1 ? ",\"" : "\"") + std::string(i == 1 ? "nofile" : std::to_string(i)) + "\"";
    const std::string longName(600, 'n');
    RunRecordCases({
        {"two fields first: the rule sets the reference, our line reports it", {},
         "\"nofile\",\"5\"\r\n[END]\r\n", "WRONG DATA: 5 = 2\n", "nofile\r", kNoWellFormed},
        {"one field amid three: one line only, empty second field", {{"a.txt", "a"}},
         Record("a.txt", "a") + "\"nofile\"\r\n" + Record("a.txt", "a") + "[END]\r\n",
         "WRONG DATA:  = 1\nWRONG DATA: 1 = 3\n", "a.txt\r"},
        {"more than 128 fields", {}, many + "\r\n[END]\r\n", "WRONG DATA: 2 = 130\n", "nofile\r",
         kNoWellFormed},
        {"full path past 512 bytes", {},
         "\"" + longName + "\",\"1\",\"0\"\r\n[END]\r\n", "WRONG DATA: 1 = 3\n", longName + "\r",
         kNoWellFormed},
    });
}

/* A CSV whose every line is malformed compared no file: its WRONG DATA
 * lines stand on the page, but the run must not end as a sound system.  One
 * compared file amid malformed records is a comparison, whatever it found. */
TEST_P(AnalyserChangedFiles, MalformedRecordsAloneCompareNothing)
{
    const std::string kA = "\"a.txt\"\r\n";
    RunRecordCases({
        {"one field three times", {{"a.txt", "a"}}, kA + kA + kA + "[END]\r\n",
         "WRONG DATA:  = 1\nWRONG DATA:  = 1\nWRONG DATA:  = 1\n", "a.txt\r", kNoWellFormed},
        {"unquoted garbage and the end line", {{"a.txt", "a"}},
         "a.txt,1,97\r\nPK\x03\x04 not a capsule\r\n[END]\r\n", "", "", kNoWellFormed},
        {"garbage after the end line of an empty capsule", {},
         "[END]\r\nleft over\r\n", "", "", kNoWellFormed},
        {"the end line and blank lines: a drive without a file", {}, "\r\n[END]\r\n \t\r\n", "", ""},
        {"malformed records and one unchanged file", {{"a.txt", "a"}},
         kA + "garbage\r\n" + Record("a.txt", "a") + "\"b.txt\",\"1\"\r\n[END]\r\n",
         "WRONG DATA:  = 1\nWRONG DATA: 1 = 3\nWRONG DATA: 1 = 2\n", "a.txt\r"},
        {"malformed records and one missing file", {},
         kA + Record("gone.txt", "g") + "[END]\r\n",
         "WRONG DATA:  = 1\nWRONG DATA: 1 = 3\nMISSING: c:\\gone.txt\n", "a.txt\r"},
    });
}

/* The CSV is read in blocks and split into lines: a line longer than one
 * read comes in pieces, a NUL stays inside its line, and records that
 * straddle the blocks' seams are each read whole. */
TEST_P(AnalyserChangedFiles, LinesAreSplitAsOneReadAtATimeWouldSplitThem)
{
    const std::string longName(1500, 'n');
    RunRecordCases({
        {"a line past the read limit comes in two pieces", {},
         "\"" + longName + "\",\"1\",\"0\"\r\n[END]\r\n", "WRONG DATA: 0 = 2\n", ",\r", kNoWellFormed},
        {"a NUL inside a field", {{"a.txt", "a"}},
         std::string("\"a\0b\",\"1\",\"0\"\r\n", 15) + Record("a.txt", "a") + "[END]\r\n",
         "WRONG DATA: 1 = 3\n", "a\r"},
    });

    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    std::string csv, lines;
    for (int i = 0; i < 5000; i++) {
        std::string name = "d/f";
        name += std::to_string(i) + std::string(i % 37, 'x') + ".txt";
        if (i % 3 == 0)
            env.driveC.Write(name, name);
        else
            lines += "MISSING: c:\\" + name + "\n";
        csv += Record(name, name);
    }
    ASSERT_GT(csv.size(), 3u * CSV_READ_BLOCK);      /* several seams */
    WriteCapsule(env.driveC, csv + "[END]\r\n");
    AnalyserOutcome out = RunAnalyser(env, {"c:"});
    EXPECT_EQ(out.run.exitStatus, 0);
    EXPECT_EQ(out.Page("karvex-changed.html"), ChangedPage(kCsvPathShown, lines));
}

TEST_P(AnalyserChangedFiles, ProgressShowsEveryTwentyFirstRecord)
{
    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    std::string csv;
    // 43 is the smallest count that shows three names: records 1, 22 and 43.
    for (int i = 1; i <= 43; i++) {
        /* Appended rather than "f" + to_string(i): GCC 12 at -O3 sees a
         * false overlap (-Wrestrict) inside libstdc++ in the latter. */
        std::string name = "f";
        name += std::to_string(i) + ".txt";
        env.driveC.Write(name, name);
        csv += Record(name, name);
        // If these two lines were counted, the second name shown would be f20.txt instead of
        // f22.txt.
        if (i == 10)
            csv += "[END]\r\n\r\n";         /* no records: they do not advance it */
    }
    WriteCapsule(env.driveC, csv + "[END]\r\n");
    AnalyserOutcome out = RunAnalyser(env, {"c:"});
    EXPECT_EQ(out.console, ConsoleRun(1, "f1.txt\rf22.txt\rf43.txt\r"));
    EXPECT_EQ(out.Page("karvex-changed.html"), ChangedPage(kCsvPathShown, ""));
}

TEST_P(AnalyserChangedFiles, CsvThatDoesNotOpenSaysNothingWasCompared)
{
    /* Listed capsule without its directory, and a drive without any store. */
    static const struct {
        bool store;
        const char *why;
    } cases[] = {{true, "capsule directory gone"}, {false, "no capsule store"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        AnalyserEnv env;
        LayOutSoundDrive(env.driveC);
        // The list is written directly because WriteCapsule would also create the CSV that has to
        // be absent.
        if (c.store)
            env.driveC.Write("home/OS2KARVEX/os2karvex.list", kCapsule + "\r\n");
        AnalyserOutcome out = RunAnalyser(env, {"c:"});
        const std::string said = kCsvNotRead;
        EXPECT_EQ(out.run.exitStatus, 1);
        // The expected text is masked as well, because the capsule's name has the form of a time
        // and is masked in the console. The page is compared unmasked.
        EXPECT_EQ(out.console,
                  MaskTimes(ConsoleRun(c.store ? 1 : 0, said, "",
                                       c.store ? NoneCompared(kCsvPathShown +
                                                              " could not be read (No such file or directory)")
                                               : kNoStore)));
        ASSERT_NE(out.reportDir, "");
        // Without a store the capsule's name is empty, which leaves two backslashes in a row.
        std::string csvShown = c.store ? kCsvPathShown : "c:\\HOME\\OS2KARVEX\\\\crcdata.csv";
        EXPECT_EQ(out.Page("karvex-changed.html"), ChangedPage(csvShown, said));
    }
}

}  // namespace

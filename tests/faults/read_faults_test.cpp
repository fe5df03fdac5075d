/*
 * A file whose read fails partway (an I/O error, not its end), in both
 * programs: the snapshot job must not record the bytes it read before the
 * error as the file, and the analyser must not report such a file as
 * changed.  The error is made by the read fault the programs are linked
 * with (tests/support/read_fault_wrap.cpp): from a given offset on, every
 * read of the file fails with EIO, whichever descriptor reads it.
 *
 * The rows cover the reads of the file sums: the first read, one after a
 * whole buffer, a first read that gives back less than the file before the
 * next one fails (a short read that is not the end must not end the file),
 * and a file large enough to be read in pieces by several workers
 * (FILESUMS_SPLIT is 32 MiB), failing in its first piece and in a later
 * one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults.h"
#include "modes.h"

namespace {

class ReadFaults : public karvex_test::BothModes {};
KARVEX_BOTH_MODES(ReadFaults);

using karvex_test::CsvRecord;
using karvex_test::EndedCleanly;
using karvex_test::FaultTree;
using karvex_test::FindRecord;
using karvex_test::ParseWholeCsv;
using karvex_test::RecordOf;

struct Row {
    const char *why;
    size_t cb;                  /* the file's size */
    long long offFault;         /* where its reads start to fail */
};

const Row kRows[] = {
    {"the first read fails", 9, 0},
    {"a read stops short partway through a small file", 9000, 5000},
    {"a read after a whole buffer fails", 300 << 10, (256 << 10) + 100},
    {"a large file fails in its first piece", 40 << 20, 1 << 20},
    {"a large file fails in a later piece", 40 << 20, 36LL << 20},
};

/* Content that differs from byte to byte, so that a CRC of a part of it is
 * never the CRC of the whole. */
std::string Content(size_t cb)
{
    std::string s(cb, '\0');
    for (size_t i = 0; i < cb; i++)
        s[i] = (char)('a' + (i * 7 + i / 251) % 26);
    return s;
}

/* The drive of every row: the file, one after it in the same folder and
 * one in the root. */
void LayOut(const FaultTree &ft, const std::string &content)
{
    ft.tree.Write("c/d/target.bin", content);
    ft.tree.Write("c/d/zafter.txt", "after");
    ft.tree.Write("c/CONFIG.SYS", "REM\r\n");
}

std::string FaultAt(const FaultTree &ft, long long off)
{
    return "KARVEX_TEST_READ_FAULT=" + std::to_string(off) + ":" + ft.tree.Path("c/d/target.bin");
}

TEST_P(ReadFaults, SnapshotLeavesOutAFileWhoseReadFails)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.why);
        FaultTree ft;
        LayOut(ft, Content(row.cb));
        ft.moreEnv = {FaultAt(ft, row.offFault)};

        karvex_test::RunResult job = ft.Job();
        ASSERT_TRUE(EndedCleanly(job));
        std::vector<std::string> names = ft.ListNames();
        ASSERT_EQ(names.size(), 1u) << job.out;
        std::vector<CsvRecord> recs = ParseWholeCsv(ft.Csv(names[0]));
        /* Recorded with the bytes before the error, it would be reported
         * changed by every later check of a sound file. */
        EXPECT_EQ(FindRecord(recs, "d/target.bin"), nullptr);
        EXPECT_NE(job.err.find(" Left out (cannot read it, rc 21): C:\\d/target.bin\r\n"),
                  std::string::npos) << job.err;
        EXPECT_NE(FindRecord(recs, "d/zafter.txt"), nullptr);
        EXPECT_NE(FindRecord(recs, "CONFIG.SYS"), nullptr);
    }
}

TEST_P(ReadFaults, AnalyserReportsAFileWhoseReadFailsAsMissing)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.why);
        FaultTree ft;
        const std::string content = Content(row.cb);
        LayOut(ft, content);
        ft.WriteCapsule("20261222-101500", RecordOf("d/target.bin", content) +
                                               RecordOf("d/zafter.txt", "after") +
                                               RecordOf("CONFIG.SYS", "REM\r\n") + "[END]\r\n");
        ft.analyser = "os2karvex_readfault";

        /* Read whole, the file is unchanged. */
        ASSERT_TRUE(EndedCleanly(ft.Analyse()));
        EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>());

        ft.moreEnv = {FaultAt(ft, row.offFault)};
        karvex_test::RunResult r = ft.Analyse();
        ASSERT_TRUE(EndedCleanly(r));
        EXPECT_EQ(ft.ChangedLines(), std::vector<std::string>({"MISSING: c:\\d/target.bin"}));
        EXPECT_NE(r.out.find("Success.\n"), std::string::npos) << r.out;
    }
}

}  // namespace

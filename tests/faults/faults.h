/*
 * The fault and bad-input tests' fixture: a boot drive C: on a fresh tree,
 * the agent's store on it (HOME=C:\HOME, where the analyser looks for c:),
 * the snapshot job run by fault_driver and the analyser run on c: with its
 * key piped, and the checks every such test makes on what they leave: the
 * CSV is well-formed, the list names whole capsules only, the programs end
 * on their own with status 0.
 */
#ifndef KARVEX_TESTS_FAULTS_H
#define KARVEX_TESTS_FAULTS_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace karvex_test {

/* The store below the drive's root, on the host and as the page shows it. */
extern const char kStoreRel[];          /* "c/HOME/OS2KARVEX" */

class FaultTree {
public:
    FaultTree();

    TempTree tree;                      /* c/ is drive C:, work/ the programs' folder */
    /* Further "NAME=value" for both programs (KARVEX_TEST_READ_FAULT), and
     * the analyser's program in the bin folder. */
    std::vector<std::string> moreEnv;
    std::string analyser = "os2karvex";

    /* Runs fault_driver with the arguments (a fault, or none); the job's
     * environment is the agent's for this drive. */
    RunResult Job(const std::vector<std::string> &args = {}, int timeoutSeconds = 60) const;

    /* Runs os2karvex c: with a key piped.  The report directory of an earlier
     * run is removed first, so Page() reads this run's pages. */
    RunResult Analyse(int timeoutSeconds = 60);
    /* Takes the report directory found in work/ as the last report, for a
     * run made some other way. */
    void FindReport();
    /* A page of the last report, "" when there is none. */
    std::string Page(const std::string &name) const;
    /* The lines of karvex-changed.html between <PRE> and </PRE>, without
     * their CR LF. */
    std::vector<std::string> ChangedLines() const;

    /* The capsule names the list holds, in order. */
    std::vector<std::string> ListNames() const;
    /* crcdata.csv of a capsule, as on disk. */
    std::string Csv(const std::string &capsule) const;
    /* Its seal, crcseal.txt, as on disk. */
    std::string Seal(const std::string &capsule) const;

    /* Writes a capsule by hand (its CSV as on disk) and appends it to the list. */
    void WriteCapsule(const std::string &name, const std::string &csvOnDisk) const;

private:
    std::string m_report;
};

/* A CSV record as the agent writes it, CR LF included. */
std::string Record(const std::string &rel, long long size, long crc);
std::string RecordOf(const std::string &rel, const std::string &content);

/* One record of a CSV as read back: the path, size and CRC fields. */
struct CsvRecord {
    std::string path;
    long long size = 0;
    long crc = 0;
};

/* Checks that csv (bytes on disk) is what a finished job writes: records of
 * three quoted fields ("path","size","crc" with decimal numbers) each ending
 * in CR LF, then "[END]" CR LF and nothing after.  Adds a test failure
 * naming the first line that is not, and returns the records. */
std::vector<CsvRecord> ParseWholeCsv(const std::string &csv);

/* The record for rel, or nullptr. */
const CsvRecord *FindRecord(const std::vector<CsvRecord> &records, const std::string &rel);

/* Signed CRC-32 of bytes, from zlib. */
long SignedCrc(const std::string &bytes);

/* Lines of text split at LF, without the LF (and without a CR before it). */
std::vector<std::string> Lines(const std::string &text);

/* True when the process ended on its own with the status (0 unless told):
 * no signal, no timeout, no sanitizer report. */
::testing::AssertionResult EndedCleanly(const RunResult &r, int status = 0);

}  // namespace karvex_test

#endif

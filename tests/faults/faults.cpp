/*
 * Lays out a drive C on the host's disk, runs the snapshot driver or the analyser on it as a
 * separate program, and reads back what the run left behind. Both programs start in the tree's
 * work folder and learn where the drive is from their environment. An analyser run also finds its
 * report folder, which the page readers then use until the next run. The free functions write CSV
 * records by hand, read a capsule's CSV strictly, and judge how a program ended.
 */
#include "faults.h"

#include <zlib.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace karvex_test {

// Relative to the tree's root, not to the drive. It agrees with HOME=C:\HOME in Job, since c is
// what the programs see as drive C; change the two together.
const char kStoreRel[] = "c/HOME/OS2KARVEX";

FaultTree::FaultTree()
{
    tree.Mkdir("c/HOME");
    tree.Mkdir("work");
}

RunResult FaultTree::Job(const std::vector<std::string> &args, int timeoutSeconds) const
{
    RunOptions opt;
    opt.argv = {BinPath("fault_driver")};
    opt.argv.insert(opt.argv.end(), args.begin(), args.end());
    opt.env = {"OS2_DRIVE_C=" + tree.Path("c"), "OS2_BOOT_DRIVE=C", "HOME=C:\\HOME"};
    opt.env.insert(opt.env.end(), moreEnv.begin(), moreEnv.end());
    opt.cwd = tree.Path("work");
    opt.timeoutSeconds = timeoutSeconds;
    return Run(opt);
}

// Old reports are deleted before the run because FindReport keeps whichever matching folder it
// meets last, and directory order is unspecified: a leftover could pass for this run's result.
RunResult FaultTree::Analyse(int timeoutSeconds)
{
    for (const auto &e : fs::directory_iterator(tree.Path("work")))
        if (e.path().filename().string().rfind("Karvex-report-", 0) == 0)
            fs::remove_all(e.path());
    RunOptions opt;
    opt.argv = {BinPath(analyser), "c:"};
    opt.env = {"OS2_DRIVE_C=" + tree.Path("c"), "OS2_BOOT_DRIVE=C", "OS2_DRIVE_E"};
    opt.env.insert(opt.env.end(), moreEnv.begin(), moreEnv.end());
    opt.cwd = tree.Path("work");
    /* assign(1, ' ') rather than = " ": GCC 12 at -O3 sees a false overlap
     * (-Wrestrict) inside libstdc++ in the latter here. */
    opt.stdinText.assign(1, ' ');
    opt.timeoutSeconds = timeoutSeconds;
    RunResult r = Run(opt);
    FindReport();
    return r;
}

// Leaves m_report empty when the run made no report. Page then returns an empty string and
// ChangedLines an empty list, so a test expecting no lines can't tell that from a missing report.
void FaultTree::FindReport()
{
    m_report.clear();
    for (const auto &e : fs::directory_iterator(tree.Path("work")))
        if (e.path().filename().string().rfind("Karvex-report-", 0) == 0)
            m_report = e.path().string();
}

std::string FaultTree::Page(const std::string &name) const
{
    return m_report.empty() ? std::string() : ReadFile(m_report + "/" + name);
}

// The tags count only when they fill a whole line; Lines has already taken off any CR. Text
// outside the block is dropped.
std::vector<std::string> FaultTree::ChangedLines() const
{
    std::vector<std::string> all = Lines(Page("karvex-changed.html"));
    std::vector<std::string> body;
    bool inside = false;
    for (const std::string &line : all) {
        if (line == "<PRE>") {
            inside = true;
        } else if (line == "</PRE>") {
            inside = false;
        } else if (inside) {
            body.push_back(line);
        }
    }
    return body;
}

// Meant for intact lists: a name such as 20261222-101500 has 15 characters. Another length fails
// the test but is still returned.
std::vector<std::string> FaultTree::ListNames() const
{
    std::string list = tree.Read(std::string(kStoreRel) + "/os2karvex.list");
    std::vector<std::string> names;
    for (const std::string &line : Lines(list)) {
        EXPECT_EQ(line.size(), 15u) << "list: " << list;
        names.push_back(line);
    }
    EXPECT_TRUE(list.empty() || list.size() >= 2) << list;
    return names;
}

std::string FaultTree::Csv(const std::string &capsule) const
{
    return tree.Read(std::string(kStoreRel) + "/" + capsule + "/crcdata.csv");
}

std::string FaultTree::Seal(const std::string &capsule) const
{
    return tree.Read(std::string(kStoreRel) + "/" + capsule + "/crcseal.txt");
}

// The name goes at the end of the list, so with several calls the capsule written last is the
// latest one, which the analyser compares.
void FaultTree::WriteCapsule(const std::string &name, const std::string &csvOnDisk) const
{
    tree.Write(std::string(kStoreRel) + "/" + name + "/crcdata.csv", csvOnDisk);
    std::string listRel = std::string(kStoreRel) + "/os2karvex.list";
    std::string list = tree.Exists(listRel) ? tree.Read(listRel) : std::string();
    tree.Write(listRel, list + name + "\r\n");
}

long SignedCrc(const std::string &bytes)
{
    uLong c = crc32(0L, reinterpret_cast<const Bytef *>(bytes.data()), (uInt)bytes.size());
    // The step through int32_t makes a CRC with its top bit set negative even where long has 64
    // bits. The bytes 123456789 give 0xCBF43926, which is 3421780262 unsigned and -873187034 here.
    return (long)(int32_t)(uint32_t)c;
}

// Nothing is escaped, so a quote or line end in rel goes into the record as it is.
std::string Record(const std::string &rel, long long size, long crc)
{
    return "\"" + rel + "\",\"" + std::to_string(size) + "\",\"" + std::to_string(crc) + "\"\r\n";
}

std::string RecordOf(const std::string &rel, const std::string &content)
{
    return Record(rel, (long long)content.size(), SignedCrc(content));
}

/* A decimal number, optionally signed, taking the whole of text. */
static bool ParseDecimal(const std::string &text, bool allowSign, long long *pValue)
{
    size_t i = 0;
    bool negative = false;
    if (allowSign && !text.empty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    // Refuses empty text and a lone minus sign, which leave no digits.
    if (i == text.size() || text.size() - i > 19)
        return false;
    long long value = 0;
    for (; i < text.size(); i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    *pValue = negative ? -value : value;
    return true;
}

// Each breach is a non-fatal test failure, and the records read before it are still returned.
std::vector<CsvRecord> ParseWholeCsv(const std::string &csv)
{
    std::vector<CsvRecord> records;
    size_t pos = 0;
    bool ended = false;
    while (pos < csv.size()) {
        size_t crlf = csv.find("\r\n", pos);
        if (crlf == std::string::npos) {
            ADD_FAILURE() << "CSV ends without CR LF after: " << csv.substr(pos);
            return records;
        }
        std::string line = csv.substr(pos, crlf - pos);
        pos = crlf + 2;
        if (ended) {
            ADD_FAILURE() << "CSV goes on after [END]: " << line;
            return records;
        }
        if (line == "[END]") {
            ended = true;
            continue;
        }
        /* "path","size","crc": the path has no quote and no line feed. */
        CsvRecord rec;
        size_t pathEnd = line.find('"', 1);
        std::string rest = pathEnd == std::string::npos ? "" : line.substr(pathEnd);
        // For "A","12","-7" rest starts at the quote closing the path. The search skips the first
        // separator and finds the second at 5, so the size is the 2 characters from 3 and the CRC
        // the 2 from 8 (11 - 5 - 4, the 4 being separator and last quote).
        size_t sizeEnd = rest.find("\",\"", 3);
        bool ok = line.size() > 2 && line[0] == '"' && pathEnd != std::string::npos &&
                  pathEnd > 1 && line.find('\n') == std::string::npos &&
                  rest.compare(0, 3, "\",\"") == 0 && sizeEnd != std::string::npos &&
                  rest.size() > sizeEnd + 3 && rest.back() == '"';
        long long size = 0, crc = 0;
        if (ok) {
            rec.path = line.substr(1, pathEnd - 1);
            ok = ParseDecimal(rest.substr(3, sizeEnd - 3), false, &size) &&
                 ParseDecimal(rest.substr(sizeEnd + 3, rest.size() - sizeEnd - 4), true, &crc) &&
                 crc >= INT32_MIN && crc <= INT32_MAX;
        }
        if (!ok) {
            ADD_FAILURE() << "not a CSV record: " << line;
            return records;
        }
        rec.size = size;
        rec.crc = (long)crc;
        records.push_back(rec);
    }
    if (!ended)
        ADD_FAILURE() << "CSV without its [END] line";
    return records;
}

// The pointer leads into the caller's vector, so don't pass a temporary and keep the result. Case
// counts, and the first of several equal paths wins.
const CsvRecord *FindRecord(const std::vector<CsvRecord> &records, const std::string &rel)
{
    for (const CsvRecord &rec : records)
        if (rec.path == rel)
            return &rec;
    return nullptr;
}

// A line end at the very end adds no empty line, but empty lines in between are kept.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        if (lf == std::string::npos)
            lf = text.size();
        std::string line = text.substr(pos, lf - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        pos = lf + 1;
    }
    return lines;
}

::testing::AssertionResult EndedCleanly(const RunResult &r, int status)
{
    if (r.timedOut)
        return ::testing::AssertionFailure() << "hung: killed after its time ran out";
    if (r.termSignal != 0)
        return ::testing::AssertionFailure() << "ended by signal " << r.termSignal << "\n" << r.err;
    // Looked for before the exit status, since a program can print a runtime error and still exit
    // with the expected status.
    if (r.err.find("Sanitizer") != std::string::npos || r.err.find("runtime error") != std::string::npos)
        return ::testing::AssertionFailure() << "sanitizer report:\n" << r.err;
    if (r.exitStatus != status)
        return ::testing::AssertionFailure() << "exit status " << r.exitStatus << "\n" << r.err;
    return ::testing::AssertionSuccess();
}

}  // namespace karvex_test

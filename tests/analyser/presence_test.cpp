/*
 * Presence checks on the built program: karvex-dirs.html and
 * karvex-dlls.html for drives with and without the system's parts.  The
 * fixtures name everything in other letter case than the analyser's tables.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "analyser_run.h"

using namespace karvex_test;

namespace {

// Heads the page once, before the first missing directory's section. A drive with all four
// directories gives an empty page, so this text is expected only when at least one section follows
// it.
const std::string kGeneral =
    "<h3>General:</h3>\n"
    "<P> Karvex can't find important system directories.\n"
    "(Critical problem, the system is damaged significantly)\n";
// Closes each section below. It has to stay above them: strings at namespace scope in one file are
// built in order of definition, and the sections append it while they are being built.
const std::string kVerdict = "(Critical problem, the system is damaged significantly)\n";
const std::string kOs2Missing = "<h3>System directory not found</h3>\n"
                                "<P> Directory '\\OS2' contains system files.\n" + kVerdict;
const std::string kHomeMissing = "<h3>Data directory not found</h3>\n"
                                 "<P> Directory '\\Home' is used by many applications.\n" + kVerdict;
const std::string kIbmcomMissing = "<h3>Directory with Network drivers</h3>\n"
                                   "<P> Directory '\\IBMCOM' relates to Networking.\n" + kVerdict;
const std::string kMptnMissing = "<h3>Directory with Network services</h3>\n"
                                 "<P> Directory '\\MPTN' relates to Networking (TCP/IP).\n" + kVerdict;

// Each expected page is put together from the sections above, so a row checks which sections
// appear, that they come in the order OS2, Home, IBMCOM, MPTN, and that nothing else is on the
// page.
TEST(AnalyserPresence, SystemDirectoriesPage)
{
    static const struct {
        const char *why;
        std::vector<std::string> dirs;      /* made on drive C: */
        std::vector<std::string> files;
        // Compared only after Crlf has changed the line ends, because the page on disk has CR LF.
        std::string page;                   /* "\n" line ends */
    } cases[] = {
        {"all present: empty page", {"os2", "HOME", "ibmcom", "mptn"}, {}, ""},
        {"only Home missing", {"OS2", "IBMCOM", "MPTN"}, {}, kGeneral + kHomeMissing},
        {"all missing", {}, {}, kGeneral + kOs2Missing + kHomeMissing + kIbmcomMissing + kMptnMissing},
        {"a file named OS2 is no directory", {"home", "ibmcom", "mptn"}, {"os2"}, kGeneral + kOs2Missing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // A new environment for each row, so that directories made for one row cannot satisfy the
        // next.
        AnalyserEnv env;
        for (const auto &d : c.dirs)
            env.driveC.Mkdir(d);
        // A plain file under a directory's name must count as missing: a check for mere existence
        // would pass this row's drive as complete.
        for (const auto &f : c.files)
            env.driveC.Write(f, "not a directory");
        AnalyserOutcome out = RunAnalyser(env, {"c:"});
        /* The console lines do not depend on what was found. */
        EXPECT_EQ(out.console, ConsoleRun(0, kCsvNotRead, "", kNoStore));
        // A failed ASSERT leaves the whole test, so the rows after it do not run either. Without a
        // report directory there is no page to compare.
        ASSERT_NE(out.reportDir, "");
        EXPECT_EQ(out.Page("karvex-dirs.html"), Crlf(c.page));
    }
}

TEST(AnalyserPresence, MainDllsPage)
{
    // The paths as the page prints them, in the analyser's own letter case. The first row's files
    // are spelled otherwise on the drive, and the page must still show these spellings.
    const std::string nls = "c:\\OS2\\DLL\\NLS.DLL", msg = "c:\\OS2\\DLL\\MSG.DLL",
                      om30 = "c:\\OS2\\DLL\\OS2OM30.DLL", so32 = "c:\\MPTN\\DLL\\SO32DLL.DLL";
    static const struct {
        const char *why;
        std::vector<std::string> files;
        std::vector<std::string> dirs;
        // One flag for each path, in the order NLS, MSG, OS2OM30, SO32DLL; the loop below pairs
        // them by index.
        std::vector<bool> present;          /* in table order */
    } cases[] = {
        {"all present, other letter case",
         {"os2/dll/nls.dll", "os2/dll/msg.DLL", "os2/dll/Os2Om30.dll", "mptn/DLL/So32Dll.dll"}, {},
         {true, true, true, true}},
        {"MSG.DLL gone", {"os2/dll/nls.dll", "os2/dll/os2om30.dll", "mptn/dll/so32dll.dll"}, {},
         {true, false, true, true}},
        {"a directory named like a DLL", {"os2/dll/msg.dll", "os2/dll/os2om30.dll"},
         {"os2/dll/nls.dll", "mptn/dll/so32dll.dll"}, {false, true, true, false}},
        {"nothing there", {}, {}, {false, false, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        AnalyserEnv env;
        for (const auto &f : c.files)
            env.driveC.Write(f, "dll");
        for (const auto &d : c.dirs)
            env.driveC.Mkdir(d);
        AnalyserOutcome out = RunAnalyser(env, {"c:"});
        ASSERT_NE(out.reportDir, "");
        // All four lines are expected whatever was found; only the mark changes. For "MSG.DLL
        // gone" the second line is "[!!! absent] [c:\OS2\DLL\MSG.DLL]" and the other three begin
        // with "[V]".
        std::string page = "<PRE>\n";
        const std::string paths[] = {nls, msg, om30, so32};
        for (int i = 0; i < 4; i++)
            page += (c.present[(size_t)i] ? "[V] [" : "[!!! absent] [") + paths[i] + "]\n";
        page += "</PRE>\n";
        EXPECT_EQ(out.Page("karvex-dlls.html"), Crlf(page));
    }
}

}  // namespace

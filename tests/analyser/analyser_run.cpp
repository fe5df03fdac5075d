/*
 * Starts the analyser on fixture drives and builds the texts its output is compared with.
 * RunAnalyser turns an AnalyserEnv into a command line and environment, runs it, masks the times
 * in the console and finds the report folder, from which Page and Entries then read.
 * LayOutSoundDrive, WriteCapsule and Record prepare the input, so they have to be called before
 * the run. The console and page builders join fixed sentences in the order in which the program is
 * expected to print them.
 */
#include "analyser_run.h"

#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace karvex_test {

const std::string kBanner =
    "\u2593\u2593\u2593OS/2 Karvex, collect analysis about system / version: Q0405";
const std::string kDesktopDir = "\u0420\u0430\u0431\u043e\u0447\u0438\u0439 \u0441\u0442\u043e\u043b";
// Has to stay below kDesktopDir, as kCsvPathShown has to stay below kCapsule: strings at namespace
// scope are initialised in the order they are defined within a file.
const std::string kDesktopOs2 = "E:\\" + kDesktopDir + "\\";
const std::string kCapsule = "20261222-101500";
const std::string kCsvPathShown = "c:\\HOME\\OS2KARVEX\\" + kCapsule + "\\crcdata.csv";
const std::string kFreeSpaceMark = "<P> Free space: (figures) and its verdict\r\n";

std::string AnalyserOutcome::Page(const std::string &name) const
{
    // With reportDir empty the path would start at the host's root, so a test should first check
    // that a report was made.
    return ReadFile(reportDir + "/" + name);
}

std::vector<std::string> AnalyserOutcome::Entries() const
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(reportDir))
        names.push_back(e.path().filename().string());
    // A directory_iterator promises no order. The sort compares bytes, so capitals come before
    // small letters.
    std::sort(names.begin(), names.end());
    return names;
}

AnalyserOutcome RunAnalyser(AnalyserEnv &env, const std::vector<std::string> &args, bool usePty)
{
    // Overwriting lets one env be run more than once. The picture goes to env.cwd even when
    // hostCwd sends the run elsewhere.
    if (env.logo)
        fs::copy_file(BinPath("karvex.png"), env.cwd.Path("karvex.png"),
                      fs::copy_options::overwrite_existing);

    RunOptions opt;
    if (!env.shell.empty())
        opt.argv = {"/bin/sh", "-c", env.shell};
    // The program has to follow the script directly, because sh -c takes the next argument as $0.
    // A slash anywhere in the name makes it a path; a bare name is looked up through BinPath.
    opt.argv.push_back(env.program.find('/') != std::string::npos ? env.program
                                                                   : BinPath(env.program));
    opt.argv.insert(opt.argv.end(), args.begin(), args.end());
    opt.env = {"OS2_DRIVE_C=" + env.driveC.Root(), "OS2_BOOT_DRIVE=C"};
    opt.env.push_back(env.mapE ? "OS2_DRIVE_E=" + env.driveE.Root() : "OS2_DRIVE_E");
    opt.env.insert(opt.env.end(), env.moreEnv.begin(), env.moreEnv.end());
    opt.cwd = env.hostCwd.empty() ? env.cwd.Root() : env.hostCwd;
    opt.timeoutSeconds = 30;
    if (usePty) {
        opt.usePty = true;
        opt.keyAfter = "Press any key";
    } else {
        opt.stdinText = " ";
    }

    AnalyserOutcome out;
    out.run = Run(opt);
    out.console = MaskTimes(out.run.out);
    // Only env.cwd is searched, so a report made under hostCwd leaves reportDir empty. If there
    // are several reports, the one the iterator gives last is kept.
    for (const auto &e : fs::directory_iterator(env.cwd.Root())) {
        if (e.path().filename().string().rfind("Karvex-report-", 0) == 0)
            out.reportDir = e.path().string();
    }
    return out;
}

std::string Crlf(const std::string &text)
{
    // A "\r\n" already in the text would become "\r\r\n", so callers pass lines that end in "\n"
    // alone.
    std::string s;
    for (char ch : text) {
        if (ch == '\n')
            s += '\r';
        s += ch;
    }
    return s;
}

std::string ConsoleHead(const std::string &arg, int cCapsules)
{
    return kBanner + "\n" + "\n" + arg + "\n" +
           "Found: " + std::to_string(cCapsules) + " capsules (= savings, sessions)\n" +
           "Going to compare current state with the latest one..\n" +
           "Press any key to Start. Press Ctrl-Break to Exit\n" +
           "Creating new directory: Karvex-report-YYYYMMDD-HHMMSS\n";
}

std::string ConsoleDirs(const std::string &drive)
{
    return drive + "\n[" + drive + "\\OS2]\n" + drive + "\\Home\n" + drive + "\\IBMCOM\n" +
           drive + "\\MPTN\n";
}

std::string ConsoleRun(int cCapsules, const std::string &changedPart, const std::string &diskPart,
                       const std::string &lastLine)
{
    return ConsoleHead("c:", cCapsules) + changedPart + ConsoleDirs("c:") + diskPart + lastLine;
}

std::string NoneCompared(const std::string &pathAndWhy)
{
    return "No file was compared: " + pathAndWhy + ".\n";
}

const std::string kCsvNotRead = "The capsule's file list could not be read: no file was compared.\n";
const std::string kNoStore =
    NoneCompared("c:\\HOME\\OS2KARVEX\\os2karvex.list could not be read (No such file or directory)");

std::string GoldenPage(const std::string &rel)
{
    const std::string mark = "@KARVEX_HOMEPAGE@";
    std::string s = Golden("analyser/" + rel);
    // Only the first mark is replaced; a page without one is returned as it is.
    size_t at = s.find(mark);
    if (at != std::string::npos)
        s.replace(at, mark.size(), KARVEX_HOMEPAGE);
    return s;
}

std::string ChangedPage(const std::string &csvShown, const std::string &lines)
{
    return Crlf("<P>  CSV: [" + csvShown + "]\n<PRE>\n" + lines + "</PRE>\n");
}

void LayOutSoundDrive(const TempTree &drive)
{
    /* One spelling per directory: a drive cannot hold two that differ in case. */
    drive.Mkdir("home");
    drive.Mkdir("ibmcom");
    drive.Write("os2/dll/nls.dll", "nls");
    drive.Write("os2/dll/Msg.Dll", "msg");
    drive.Write("os2/dll/os2om30.dll", "om30");
    drive.Write("Mptn/Dll/so32dll.dll", "so32");
}

void WriteCapsule(const TempTree &drive, const std::string &csvOnDisk, const std::string &name,
                  bool listed)
{
    drive.Write("home/OS2KARVEX/" + name + "/crcdata.csv", csvOnDisk);
    if (listed)
        drive.Write("home/OS2KARVEX/os2karvex.list", name + "\r\n");
}

uint32_t Crc32Of(const std::string &bytes)
{
    // The length is narrowed to zlib's uInt, which is enough for the small contents of the
    // fixtures.
    return (uint32_t)crc32(0L, reinterpret_cast<const Bytef *>(bytes.data()), (uInt)bytes.size());
}

std::string Record(const std::string &relPath, const std::string &content)
{
    // The CRC is written as a signed number, so 0xFFFFFFFF becomes "-1". The path is not escaped:
    // a quote in it would end the field early.
    return "\"" + relPath + "\",\"" + std::to_string(content.size()) + "\",\"" +
           std::to_string((int32_t)Crc32Of(content)) + "\"\r\n";
}

std::string MaskFreeSpace(const std::string &page)
{
    /* The figures line is the first "Free space: " of the page; the page
     * must end with it and the verdict. */
    size_t at = page.find("<P> Free space: ");
    // An empty result cannot equal an expected text that ends in kFreeSpaceMark, so each early
    // return here makes the caller's comparison fail.
    if (at == std::string::npos)
        return "";
    double gbShown = 0;
    long mb = 0;
    int cchFigures = 0;
    // The %n is not counted in sscanf's result, so 2 alone does not show that the text after the
    // second number matched; cchFigures stays 0 when it did not.
    if (sscanf(page.c_str() + at, "<P> Free space: %lf GBytes (= %ld MBytes)\r\n%n", &gbShown, &mb,
               &cchFigures) != 2 || cchFigures == 0)
        return "";
    char figures[128];
    // The line is rebuilt from the megabytes alone: 11716 has to be shown as 11.44 GBytes.
    snprintf(figures, sizeof figures, "<P> Free space: %.2f GBytes (= %ld MBytes)\r\n", mb / 1024.0, mb);
    // Both limits are exclusive: 201 is enough, 200 is not enough, and 10 is already critical.
    std::string verdict = mb > 200 ? "<P> Enough free space (more than 200 Mb)\r\n"
                        : mb > 10  ? "<P> Free space: not enough!! Let's accept that system requires 200Mb free space or more\r\n"
                                   : "<P> Free space: Critical!! No free space!\r\n";
    // The comparison runs to the end of the page, so a wrong line end or text after the verdict is
    // refused too.
    if (page.substr(at) != figures + verdict)
        return "";
    return page.substr(0, at) + kFreeSpaceMark;
}

}  // namespace karvex_test

/*
 * Runs the built os2karvex on fixture drives and builds the golden texts the
 * console and the report pages are compared with.
 *
 * The analysed drive is C: (mapped to a fixture, never the host root), E:
 * holds the desktop and gives the free space, and the report lands in a
 * working folder of its own.  The key is answered through a pseudo-terminal.
 */
#ifndef KARVEX_TESTS_ANALYSER_RUN_H
#define KARVEX_TESTS_ANALYSER_RUN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "support.h"

namespace karvex_test {

/* The banner; this host keeps code-page texts in UTF-8. */
extern const std::string kBanner;
/* The desktop folder below E:'s root, and as the page shows it. */
extern const std::string kDesktopDir;
extern const std::string kDesktopOs2;

/* The capsule the fixtures list, and its CSV's path as the page shows it. */
extern const std::string kCapsule;
extern const std::string kCsvPathShown;

struct AnalyserEnv {
    TempTree driveC;            /* the analysed drive */
    TempTree driveE;            /* desktop and free space */
    TempTree cwd;               /* the report lands here */
    bool mapE = true;
    bool logo = true;           /* karvex.png in the working folder */
    /* A program of the bin folder by name, or any program by its path. */
    std::string program = "os2karvex";
    /* When set, the program runs as /bin/sh -c shell program args..., so
     * the script reaches it as "$0" "$@" (limits, several runs at once). */
    std::string shell;
    std::vector<std::string> moreEnv;   /* further "NAME=value" or "NAME" */
    std::string hostCwd;        /* when set, the run's working folder instead of cwd */
};

struct AnalyserOutcome {
    RunResult run;
    std::string console;        /* stdout with the times masked */
    std::string reportDir;      /* host path of the report directory, "" when none */
    std::string Page(const std::string &name) const;
    /* The names in the report directory, sorted. */
    std::vector<std::string> Entries() const;
};

/* Runs os2karvex with the arguments; usePty answers the key at the prompt,
 * otherwise stdinText (a space by default) is fed through a pipe. */
AnalyserOutcome RunAnalyser(AnalyserEnv &env, const std::vector<std::string> &args,
                            bool usePty = true);

/* "\n" becomes "\r\n": what a text-mode stream stores. */
std::string Crlf(const std::string &text);

/* The console from the banner to the "Creating new directory" line. */
std::string ConsoleHead(const std::string &arg, int cCapsules);
/* The five console lines of the directory check for a drive string. */
std::string ConsoleDirs(const std::string &drive);
/* The whole console of a run on c: whose changed-files part is given; its
 * last line is "Success." unless told. */
std::string ConsoleRun(int cCapsules, const std::string &changedPart,
                       const std::string &diskPart = "", const std::string &lastLine = "Success.\n");
/* The last line of a run that compared no file, for "<path> <reason>". */
std::string NoneCompared(const std::string &pathAndWhy);
/* The console line of the changed-files check whose CSV did not open. */
extern const std::string kCsvNotRead;
/* The last line of a run on c: without a capsule store. */
extern const std::string kNoStore;

/* A page of tests/golden/analyser (rel below it), times masked, with the
 * homepage this build shows in place of its mark. */
std::string GoldenPage(const std::string &rel);

/* karvex-changed.html for a CSV that was read, with its page lines. */
std::string ChangedPage(const std::string &csvShown, const std::string &lines);

/* Lays out a sound system: the four directories and the four DLLs, named in
 * other letter case than the analyser's tables. */
void LayOutSoundDrive(const TempTree &drive);
/* Writes Home/OS2KARVEX/<name>/crcdata.csv (content as on disk) and, when
 * listed, the list with that one name. */
void WriteCapsule(const TempTree &drive, const std::string &csvOnDisk,
                  const std::string &name = kCapsule, bool listed = true);

/* CRC-32/ISO-HDLC of bytes, from zlib: a reference independent of the kit. */
uint32_t Crc32Of(const std::string &bytes);
/* A CSV record as the agent writes it, CR LF included, for a file's content. */
std::string Record(const std::string &relPath, const std::string &content);

/* Replaces the free-space figures and verdict of a disk-space page with a
 * mark after checking them against each other; "" when they disagree. */
std::string MaskFreeSpace(const std::string &page);
extern const std::string kFreeSpaceMark;

}  // namespace karvex_test

#endif

/*
 * Disk space: the free-space arithmetic and verdict on given FSALLOCATE
 * values, and the desktop scan and page on the built program.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "analyser.h"
#include "analyser_run.h"

using namespace karvex_test;

namespace {

const std::string kEnough = "<P> Enough free space (more than 200 Mb)\n";
const std::string kNotEnough =
    "<P> Free space: not enough!! Let's accept that system requires 200Mb free space or more\n";
const std::string kCritical = "<P> Free space: Critical!! No free space!\n";

FSALLOCATE Alloc(USHORT cbSector, ULONG cSectorUnit, ULONG cUnitAvail)
{
    FSALLOCATE fsa = {};
    fsa.cbSector = cbSector;
    fsa.cSectorUnit = cSectorUnit;
    fsa.cUnitAvail = cUnitAvail;
    fsa.cUnit = cUnitAvail;
    return fsa;
}

TEST(AnalyserFreeSpace, MegabytesTruncateEachFactorFirstFromOneKilobyteUnits)
{
    static const struct {
        USHORT cbSector;
        ULONG cSectorUnit, cUnitAvail;
        LONG megabytes;
        const char *why;
    } cases[] = {
        {512, 8, 3000000, 11716, "512-byte sectors, 8 a unit: 4 * 2929, not the exact 11718"},
        {1024, 1, 201 * 1024, 201, "201 MB"},
        {1024, 1, 200 * 1024 + 1023, 200, "units below a thousand are dropped"},
        {512, 1, 1u << 30, 524288, "half-kilobyte units: the free bytes divided exactly"},
        {512, 1, 2047, 0, "half-kilobyte units: just under a megabyte"},
        {512, 1, 0xFFFFFFFFu, 2097151, "half-kilobyte units: largest unit count"},
        {1, 1023, 1u << 20, 1023, "1023-byte units, below a kilobyte"},
        {1, 1024, 1024 * 1024 + 1023, 1024, "1024-byte units keep the truncating product"},
        {2048, 1, 1023, 0, "fewer than 1024 free units"},
        {4096, 1, 0xFFFFFFFFu, 4 * 4194303, "largest unit count"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FSALLOCATE fsa = Alloc(c.cbSector, c.cSectorUnit, c.cUnitAvail);
        EXPECT_EQ(FreeMegabytes(&fsa), c.megabytes);
    }
}

TEST(AnalyserFreeSpace, VerdictThresholdsAreExclusive)
{
    static const struct {
        LONG megabytes;
        const std::string *verdict;
    } cases[] = {
        {201, &kEnough}, {200, &kNotEnough}, {11, &kNotEnough}, {10, &kCritical},
        {0, &kCritical}, {-1, &kCritical}, {0x7FFFFFFF, &kEnough},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.megabytes);
        EXPECT_EQ(FreeSpaceVerdict(c.megabytes), *c.verdict);
    }
}

/* Large-file lines of the desktop page for a layout on E:. */
std::string DesktopPage(const std::string &lines)
{
    return Crlf("<P>If Desktop contains huge files then move this files to other place\n<PRE>\n" +
                lines + "</PRE>\n<P> <h1>Let's check free space</h1>");
}

TEST(AnalyserDesktop, LargeFilesAreListedInWalkOrder)
{
    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    const std::string d = kDesktopDir + "/";
    env.driveE.Write(d + "f08192.bin", std::string(8192, 'a'));
    env.driveE.Write(d + "f08193.bin", std::string(8193, 'a'));
    env.driveE.Write(d + "F10000.bin", std::string(10000, 'a'));
    env.driveE.Write(d + ".hidden-big", std::string(9000, 'a'));
    env.driveE.Write(d + ".hidden-dir/inner.bin", std::string(9000, 'a'));
    env.driveE.Write(d + "Projects/deep.bin", std::string(20000, 'a'));
    env.driveE.Write(d + "Projects/small.txt", "small");
    AnalyserOutcome out = RunAnalyser(env, {"c:"});
    ASSERT_NE(out.reportDir, "");
    /* Subdirectory trees first, then the folder's own files in name order;
     * a hidden file is listed, a hidden directory is not entered. */
    EXPECT_EQ(MaskFreeSpace(out.Page("karvex-diskspace.html")),
              DesktopPage("Large file on Desktop: [" + kDesktopOs2 + "Projects/deep.bin] = [19 Kbytes]\n"
                          "Large file on Desktop: [" + kDesktopOs2 + ".hidden-big] = [8 Kbytes]\n"
                          "Large file on Desktop: [" + kDesktopOs2 + "f08193.bin] = [8 Kbytes]\n"
                          "Large file on Desktop: [" + kDesktopOs2 + "F10000.bin] = [9 Kbytes]\n") +
                  kFreeSpaceMark);
}

/* The scan's parallel target root is A:\.  A file there named like a
 * desktop subfolder fails that folder's target check, but the folder is
 * scanned all the same: its large file is still on the page. */
TEST(AnalyserDesktop, FileOnDriveANamedLikeASubfolderCostsNoSubtree)
{
    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    TempTree driveA;
    driveA.Write("Projects", "a file where the scan's target folder would be");
    env.moreEnv = {"OS2_DRIVE_A=" + driveA.Root()};
    env.driveE.Write(kDesktopDir + "/Projects/deep.bin", std::string(20000, 'a'));
    AnalyserOutcome out = RunAnalyser(env, {"c:"});
    ASSERT_NE(out.reportDir, "");
    EXPECT_EQ(MaskFreeSpace(out.Page("karvex-diskspace.html")),
              DesktopPage("Large file on Desktop: [" + kDesktopOs2 + "Projects/deep.bin] = [19 Kbytes]\n") +
                  kFreeSpaceMark);
    EXPECT_EQ(out.run.err.find("Cannot copy"), std::string::npos) << out.run.err;
}

TEST(AnalyserDesktop, SizesPastFourGigabytesShowTruly)
{
    AnalyserEnv env;
    LayOutSoundDrive(env.driveC);
    /* Sparse: takes no room, but its size does not fit 32 bits. */
    env.driveE.Write(kDesktopDir + "/movie.img", "");
    std::error_code ec;
    std::filesystem::resize_file(env.driveE.Path(kDesktopDir + "/movie.img"), 5ull << 30, ec);
    if (ec)
        GTEST_SKIP() << "this file system cannot hold a sparse 5 GiB file: " << ec.message();
    AnalyserOutcome out = RunAnalyser(env, {"c:"});
    ASSERT_NE(out.reportDir, "");
    EXPECT_EQ(MaskFreeSpace(out.Page("karvex-diskspace.html")),
              DesktopPage("Large file on Desktop: [" + kDesktopOs2 + "movie.img] = [5242880 Kbytes]\n") +
                  kFreeSpaceMark);
}

TEST(AnalyserDesktop, MissingFolderAndMissingDrive)
{
    /* Without the folder the list is empty; without drive E: the free-space
     * query fails, the console says so and the page ends with the heading. */
    {
        SCOPED_TRACE("no desktop folder");
        AnalyserEnv env;
        LayOutSoundDrive(env.driveC);
        AnalyserOutcome out = RunAnalyser(env, {"c:"});
        EXPECT_EQ(MaskFreeSpace(out.Page("karvex-diskspace.html")), DesktopPage("") + kFreeSpaceMark);
    }
    {
        SCOPED_TRACE("no drive E:");
        AnalyserEnv env;
        env.mapE = false;
        LayOutSoundDrive(env.driveC);
        WriteCapsule(env.driveC, "[END]\r\n");
        AnalyserOutcome out = RunAnalyser(env, {"c:"});
        EXPECT_EQ(out.console, ConsoleRun(1, "", "DosQueryFSInfo error: return code = 15\n"));
        EXPECT_EQ(out.Page("karvex-diskspace.html"), DesktopPage(""));
    }
}

}  // namespace

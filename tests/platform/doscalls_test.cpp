/*
 * The other Control Program calls: path information, folder creation,
 * copies, free space, system values, date and time, handle writes, the
 * information blocks, and the thread start of the C runtime.
 */
#include "crt.h"
#include "doscalls.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"
#include "host_fixture.h"

using karvex_test::HostFixture;

namespace {

// Binds drive D: to the tree's folder d, so a test can prepare and check a file on the host as
// P("d/x") or through m_tree, and reach the same file in the call under test as D:\x. Files
// written straight under the tree's root lie off the drive.
class DosCallsTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        m_tree.Mkdir("d");
        MapDrive('D', "d");
    }

    // Lists the names in a folder on D: with the find calls themselves. Hidden and system entries
    // are asked for so that a leftover temporary file would show; directories are not, so a folder
    // holding one file should give exactly one name.
    std::vector<std::string> Entries(const std::string &rel)
    {
        std::vector<std::string> names;
        std::vector<std::pair<std::string, ULONG>> found;
        HDIR hdir = HDIR_CREATE;
        FILEFINDBUF3 buf;
        // One entry is asked for in each call, because buf has room for just one record.
        ULONG c = 1;
        std::string spec = "D:\\" + rel + "\\*";
        APIRET rc = DosFindFirst(spec.c_str(), &hdir, FILE_HIDDEN | FILE_SYSTEM, &buf, sizeof buf, &c,
                                 FIL_STANDARD);
        // Any code but NO_ERROR ends the walk, so a find that fails at once gives an empty list,
        // which no expected name will match.
        while (rc == NO_ERROR) {
            names.push_back(buf.achName);
            rc = DosFindNext(hdir, &buf, sizeof buf, &c);
        }
        DosFindClose(hdir);
        return names;
    }
};

/* FILESTATUS3 has 32-bit sizes (clamped), FILESTATUS3L 64-bit ones; the
 * dates are local time. */
TEST_F(DosCallsTest, QueryPathInfoLevels)
{
    // POSIX counts TZ offsets westward, so -3 is three hours ahead of UTC. tzset makes the C
    // library take up the new value before any time is converted.
    setenv("TZ", "UTC-3", 1);
    tzset();
    m_tree.Write("d/small", std::string(5000, 's'));
    int fd = open(P("d/huge").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 5368709137 bytes, past the 4294967295 that a 32-bit size can hold. ftruncate sets the length
    // without writing the data.
    const off_t cbHuge = 5LL * 1024 * 1024 * 1024 + 17;     /* sparse */
    ASSERT_EQ(ftruncate(fd, cbHuge), 0);
    close(fd);
    /* 2024-02-29 13:37:58 UTC is 16:37:58 at UTC+3. */
    struct timespec times[2] = {{1709213878, 0}, {1709213878, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, P("d/small").c_str(), times, 0), 0);

    FILESTATUS3 fs;
    ASSERT_EQ(DosQueryPathInfo("D:\\SMALL", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
    EXPECT_EQ(fs.cbFile, 5000u);
    EXPECT_EQ(fs.attrFile, (ULONG)FILE_NORMAL);
    // Packed date: day in the low 5 bits, month in the next 4, years since 1980 above. Here 29 +
    // 64 + 22528 = 22621.
    EXPECT_EQ(fs.fdateLastWrite.usDate, 29 | (2 << 5) | ((2024 - 1980) << 9));
    // Packed time: two-second units in the low 5 bits, minutes in the next 6, hours above. Here 29
    // + 1184 + 32768 = 33981; 58 is even, so the halving loses nothing.
    EXPECT_EQ(fs.ftimeLastWrite.usTime, (58 / 2) | (37 << 5) | (16 << 11));

    ASSERT_EQ(DosQueryPathInfo("D:\\huge", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
    // Clamped, not cut to its low 32 bits: truncation would give 1073741841, a believable but
    // wrong size.
    EXPECT_EQ(fs.cbFile, 0xFFFFFFFFu);
    FILESTATUS3L fsl;
    ASSERT_EQ(DosQueryPathInfo("D:\\huge", FIL_STANDARDL, &fsl, sizeof fsl), NO_ERROR);
    LONGLONG cbFileL = fsl.cbFile;      /* a packed member: no reference to it */
    EXPECT_EQ(cbFileL, (LONGLONG)cbHuge);

    ASSERT_EQ(DosQueryPathInfo("D:\\", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
    EXPECT_EQ(fs.attrFile & FILE_DIRECTORY, (ULONG)FILE_DIRECTORY);

    // The first three rows vary the size and the level, the rest the path. A missing last name is
    // a file not found; a missing folder on the way, or a file used as a folder, is a path not
    // found.
    const struct {
        const char *pszPath;
        ULONG ulLevel;
        ULONG cb;
        APIRET rc;
    } rows[] = {
        {"D:\\small", FIL_STANDARD, sizeof(FILESTATUS3) - 1, ERROR_BUFFER_OVERFLOW},
        {"D:\\small", FIL_STANDARDL, sizeof(FILESTATUS3), ERROR_BUFFER_OVERFLOW},
        {"D:\\small", 7, sizeof(FILESTATUS3L), ERROR_INVALID_LEVEL},
        {"D:\\absent", FIL_STANDARD, sizeof(FILESTATUS3), ERROR_FILE_NOT_FOUND},
        {"D:\\absent\\x", FIL_STANDARD, sizeof(FILESTATUS3), ERROR_PATH_NOT_FOUND},
        {"D:\\small\\x", FIL_STANDARD, sizeof(FILESTATUS3), ERROR_PATH_NOT_FOUND},
        {"Q:\\small", FIL_STANDARD, sizeof(FILESTATUS3), ERROR_INVALID_DRIVE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.pszPath) + " level " + std::to_string(row.ulLevel));
        // The buffer is the larger FILESTATUS3L in every row; only the size told to the call is
        // too small, so the test itself never risks an overrun.
        EXPECT_EQ(DosQueryPathInfo(row.pszPath, row.ulLevel, &fsl, row.cb), row.rc);
    }
}

TEST_F(DosCallsTest, CreateDirReturnCodes)
{
    m_tree.Write("d/file", "x");
    m_tree.Mkdir("d/Exists");
    // Masks out group write and all rights for others, so a folder created with 0777 ends as 0750,
    // which the last check expects.
    mode_t umaskOld = umask(027);
    // The rows run in order and build on each other: the second needs the folder made by the
    // first, and the third asks for that same folder again.
    const struct {
        const char *pszPath;
        APIRET rc;
    } rows[] = {
        {"D:\\new", NO_ERROR},
        {"D:\\new\\deeper", NO_ERROR},
        {"D:\\new", ERROR_ACCESS_DENIED},
        {"D:\\EXISTS", ERROR_ACCESS_DENIED},        /* exists in another case */
        {"D:\\file", ERROR_ACCESS_DENIED},
        {"D:\\", ERROR_ACCESS_DENIED},
        {"D:\\missing\\child", ERROR_PATH_NOT_FOUND},
        {"D:\\file\\child", ERROR_PATH_NOT_FOUND},
        {"Q:\\new", ERROR_INVALID_DRIVE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszPath);
        EXPECT_EQ(DosCreateDir(row.pszPath, nullptr), row.rc);
    }
    // The mask belongs to the whole process, so it is put back before the first ASSERT that could
    // leave the test early.
    umask(umaskOld);
    struct stat st;
    ASSERT_EQ(stat(P("d/new/deeper").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0750u);
}

/* DosDelete removes one file and nothing else: never a folder, never the
 * file behind a link that leaves the drive. */
TEST_F(DosCallsTest, DeleteReturnCodes)
{
    m_tree.Write("d/gone.txt", "x");
    m_tree.Write("d/Case.txt", "x");
    m_tree.Mkdir("d/folder");
    // This file sits beside d, not inside it, so the link is the one way to it from D:.
    m_tree.Write("outside.txt", "not on D:");
    ASSERT_EQ(symlink(P("outside.txt").c_str(), P("d/out.lnk").c_str()), 0);
    // Order matters here too: the second row finds nothing only because the first has deleted the
    // file.
    const struct {
        const char *pszPath;
        APIRET rc;
    } rows[] = {
        {"D:\\gone.txt", NO_ERROR},
        {"D:\\gone.txt", ERROR_FILE_NOT_FOUND},     /* already removed */
        {"D:\\CASE.TXT", NO_ERROR},                 /* found in another case */
        {"D:\\missing\\x.txt", ERROR_PATH_NOT_FOUND},
        {"D:\\folder", ERROR_ACCESS_DENIED},
        {"D:\\", ERROR_ACCESS_DENIED},
        {"D:\\out.lnk", ERROR_FILE_NOT_FOUND},      /* leaves the drive */
        {"Q:\\x.txt", ERROR_INVALID_DRIVE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszPath);
        EXPECT_EQ(DosDelete(row.pszPath), row.rc);
    }
    struct stat st;
    // lstat looks at the name itself and does not follow links, so the check on out.lnk shows that
    // the link is still there, not merely its target.
    EXPECT_EQ(lstat(P("d/Case.txt").c_str(), &st), -1);
    EXPECT_EQ(lstat(P("d/folder").c_str(), &st), 0);
    EXPECT_EQ(lstat(P("d/out.lnk").c_str(), &st), 0);
    EXPECT_EQ(m_tree.Read("outside.txt"), "not on D:");
}

/* CrtTruncatePath cuts a file back to a length it had; a missing file or
 * one outside the drive is refused and nothing changes. */
TEST_F(DosCallsTest, TruncatePathCutsBack)
{
    // The first record is 15 characters plus CR LF, 17 bytes in all; the second lacks its LF, like
    // a write that stopped short. Cutting at 17 leaves just the whole record.
    m_tree.Write("d/list", "20261226-001737\r\n20261226-001738\r");
    m_tree.Write("outside.txt", "not on D:");
    ASSERT_EQ(symlink(P("outside.txt").c_str(), P("d/out.lnk").c_str()), 0);
    EXPECT_EQ(CrtTruncatePath("D:\\LIST", 17), 0);
    EXPECT_EQ(m_tree.Read("d/list"), "20261226-001737\r\n");
    EXPECT_EQ(CrtTruncatePath("D:\\missing", 0), -1);
    EXPECT_EQ(CrtTruncatePath("D:\\out.lnk", 0), -1);
    EXPECT_EQ(m_tree.Read("outside.txt"), "not on D:");
}

/* A folder on the way that another thread keeps turning into a link to a
 * folder off the drive, and back: neither DosDelete nor CrtTruncatePath ever
 * touches the file of the same name there. */
TEST_F(DosCallsTest, DeleteAndTruncateStayOnTheDriveWhileLinksTurn)
{
    m_tree.Write("outside/victim.txt", "keep");
    m_tree.Mkdir("d/asdir");
    ASSERT_EQ(symlink(P("outside").c_str(), P("d/aslink").c_str()), 0);
    std::atomic<bool> fStop(false);
    // Gives d/sub three states in turn: a real folder, a link that leads off the drive, and
    // absent. rename moves the link itself, not what it points to, and each move back runs only if
    // the move there worked.
    std::thread flipper([&] {
        const std::string sSub = P("d/sub");
        while (!fStop.load()) {
            if (rename(P("d/asdir").c_str(), sSub.c_str()) == 0)
                rename(sSub.c_str(), P("d/asdir").c_str());
            if (rename(P("d/aslink").c_str(), sSub.c_str()) == 0)
                rename(sSub.c_str(), P("d/aslink").c_str());
        }
    });
    for (int i = 0; i < 3000; i++) {
        // Puts the victim back for this round. The open fails while the folder bears the name sub,
        // and the round then goes on without a fresh file.
        int fd = open(P("d/asdir/victim.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) {
            // A failure is recorded without returning: leaving the test while flipper is still
            // joinable would end the process in the thread's destructor.
            if (write(fd, "x", 1) != 1)
                ADD_FAILURE() << "cannot write the file on the drive";
            close(fd);
        }
        // Both return codes are ignored, since success or failure depends on what sub is at that
        // instant. Only the content of the outside file decides the test.
        CrtTruncatePath("D:\\sub\\victim.txt", 0);
        DosDelete("D:\\sub\\victim.txt");
    }
    fStop.store(true);
    // Joined before the final check, so no rename is still running and the locals the lambda holds
    // by reference outlive its use of them.
    flipper.join();
    EXPECT_EQ(m_tree.Read("outside/victim.txt"), "keep");
}

/* DCPY_EXISTING replaces the target as a whole: a reader that had the old
 * file open still reads the old data in full, the name gives the new data,
 * and no temporary file is left behind. */
TEST_F(DosCallsTest, CopyReplacesTargetAsAWhole)
{
    m_tree.Write("d/src/karvex.png", std::string(300000, 'N'));
    // The old target is longer than the source, so an overwrite that forgot to shorten the file
    // would leave a tail of 'o' and fail the comparison.
    m_tree.Write("d/dst/karvex.png", std::string(500000, 'o'));
    // This descriptor stays tied to the old file even after the name is given to a new one. Had
    // the copy rewritten the file in place, the read below would return 300000 bytes instead of
    // 500000.
    int fdOld = open(P("d/dst/karvex.png").c_str(), O_RDONLY);
    ASSERT_GE(fdOld, 0);

    ASSERT_EQ(DosCopy("D:\\src\\KARVEX.PNG", "D:\\dst\\karvex.png", DCPY_EXISTING), NO_ERROR);
    EXPECT_EQ(m_tree.Read("d/dst/karvex.png"), std::string(300000, 'N'));
    std::string sOld(600000, '\0');
    ssize_t cb = pread(fdOld, sOld.data(), sOld.size(), 0);
    close(fdOld);
    EXPECT_EQ(cb, 500000);
    EXPECT_EQ(Entries("dst"), std::vector<std::string>{"karvex.png"});

    /* A new target, and the source's last-write time kept. */
    struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, P("d/src/karvex.png").c_str(), times, 0), 0);
    // Option 0 is enough because Copy.png does not exist yet; onto an existing target the same
    // option is refused, as CopyReturnCodes checks.
    ASSERT_EQ(DosCopy("D:\\src\\karvex.png", "D:\\dst\\Copy.png", 0), NO_ERROR);
    EXPECT_EQ(m_tree.Read("d/dst/Copy.png"), std::string(300000, 'N'));
    struct stat st;
    ASSERT_EQ(stat(P("d/dst/Copy.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1600000000);
}

TEST_F(DosCallsTest, CopyReturnCodes)
{
    m_tree.Write("d/a.txt", "new");
    m_tree.Write("d/b.txt", "old");
    m_tree.Mkdir("d/folder");
    // Every row must fail without side effects: afterwards b.txt still holds its old text and
    // t.txt has not appeared.
    const struct {
        const char *pszSource;
        const char *pszTarget;
        ULONG ulOption;
        APIRET rc;
    } rows[] = {
        {"D:\\missing.txt", "D:\\t.txt", DCPY_EXISTING, ERROR_FILE_NOT_FOUND},
        {"D:\\nodir\\a.txt", "D:\\t.txt", DCPY_EXISTING, ERROR_PATH_NOT_FOUND},
        {"D:\\a.txt", "D:\\b.txt", 0, ERROR_ACCESS_DENIED},
        {"D:\\folder", "D:\\t.txt", DCPY_EXISTING, ERROR_ACCESS_DENIED},
        {"D:\\a.txt", "D:\\folder", DCPY_EXISTING, ERROR_ACCESS_DENIED},
        {"D:\\a.txt", "D:\\nodir\\t.txt", DCPY_EXISTING, ERROR_PATH_NOT_FOUND},
        {"Q:\\a.txt", "D:\\t.txt", DCPY_EXISTING, ERROR_INVALID_DRIVE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.pszSource) + " -> " + row.pszTarget);
        EXPECT_EQ(DosCopy(row.pszSource, row.pszTarget, row.ulOption), row.rc);
    }
    EXPECT_EQ(m_tree.Read("d/b.txt"), "old");
    EXPECT_FALSE(m_tree.Exists("d/t.txt"));
    // Append comes after the check that b.txt is unchanged, since it alters the file: "old" and
    // "new" give "oldnew".
    ASSERT_EQ(DosCopy("D:\\a.txt", "D:\\b.txt", DCPY_APPEND), NO_ERROR);
    EXPECT_EQ(m_tree.Read("d/b.txt"), "oldnew");
}

/* The free space is what statvfs gives an unprivileged user, to within what
 * other processes write meanwhile. */
TEST_F(DosCallsTest, FreeSpaceAgainstStatvfs)
{
    struct statvfs vfs;
    ASSERT_EQ(statvfs(P("d").c_str(), &vfs), 0);
    FSALLOCATE fsa;
    // Fills the structure with a pattern, so a field the call left unset would show up as an
    // absurd number instead of a plausible zero.
    memset(&fsa, 0xAB, sizeof fsa);
    // Drives are numbered from A: as 1, so 4 is D:.
    ASSERT_EQ(DosQueryFSInfo(4, FSIL_ALLOC, &fsa, sizeof fsa), NO_ERROR);
    // Doubles, because sizes in bytes soon pass what a 32-bit product can hold.
    const double cbUnit = (double)fsa.cbSector * fsa.cSectorUnit;
    const double cbFree = cbUnit * fsa.cUnitAvail;
    const double cbTotal = cbUnit * fsa.cUnit;
    EXPECT_NEAR(cbFree, (double)vfs.f_bavail * vfs.f_frsize, 256.0 * 1024 * 1024);
    // The total is counted in whole units, so it may fall short of the true size by up to one
    // unit.
    EXPECT_NEAR(cbTotal, (double)vfs.f_blocks * vfs.f_frsize, cbUnit);
    // Tested only where the reserve is over 1 GiB, so that it stands clear of the drift allowed
    // above. With a 2 GiB reserve the right answer lies 2 GiB below f_bfree and passes the 512 MiB
    // margin; counting the reserve would not.
    if ((double)(vfs.f_bfree - vfs.f_bavail) * vfs.f_frsize > 1024.0 * 1024 * 1024) {
        EXPECT_LT(cbFree, (double)vfs.f_bfree * vfs.f_frsize - 512.0 * 1024 * 1024)
            << "counted the reserve that only root may use";
    }

    /* Drive 0 is the current drive. */
    Chdir("d/sub");
    FSALLOCATE fsaCurrent;
    ASSERT_EQ(DosQueryFSInfo(0, FSIL_ALLOC, &fsaCurrent, sizeof fsaCurrent), NO_ERROR);
    // The free count is left out of this comparison because other processes may change it between
    // the two calls.
    EXPECT_EQ(fsaCurrent.cUnit, fsa.cUnit);
    EXPECT_EQ(fsaCurrent.cbSector, fsa.cbSector);

    const struct {
        ULONG ulDisk;
        ULONG ulLevel;
        ULONG cb;
        APIRET rc;
    } rows[] = {
        {5, FSIL_ALLOC, sizeof(FSALLOCATE), ERROR_INVALID_DRIVE},
        {27, FSIL_ALLOC, sizeof(FSALLOCATE), ERROR_INVALID_DRIVE},
        {4, FSIL_ALLOC, sizeof(FSALLOCATE) - 1, ERROR_BUFFER_OVERFLOW},
        {4, 9, sizeof(FSALLOCATE), ERROR_INVALID_LEVEL},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.ulDisk);
        EXPECT_EQ(DosQueryFSInfo(row.ulDisk, row.ulLevel, &fsa, row.cb), row.rc);
    }
}

/* Counts beyond 32 bits are told in larger units, never truncated. */
TEST(FillAlloc, LargeFileSystemsGrowTheUnit)
{
    // In the second row 0x100000000 blocks do not fit in 32 bits, but units of 8 KiB bring the
    // count down to 0x80000000. The free blocks then come to 2147483647.5 units, counted as
    // 2147483647.
    const struct {
        ULONGLONG cbFragment, cBlocks, cAvail;
    } rows[] = {
        {4096, 1000, 500},
        {4096, 0x100000000ull, 0x0FFFFFFFFull},         /* 16 TiB, just past 32 bits */
        {4096, 0x3000000000ull, 0x1234567890ull},       /* 768 TiB */
        {1024, 0x200000001ull, 3},
        {512, 7, 7},
        {1, 1000, 10},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.cBlocks);
        FSALLOCATE fsa;
        HostFillAlloc(row.cbFragment, row.cBlocks, row.cAvail, &fsa);
        const double cbUnit = (double)fsa.cbSector * fsa.cSectorUnit;
        const double cbTotal = (double)row.cbFragment * row.cBlocks;
        const double cbFree = (double)row.cbFragment * row.cAvail;
        // Each pair of checks says the count is rounded down: never above the true size, and less
        // than one unit below it. The totals here stay under 2^53 bytes, so the doubles hold them
        // exactly.
        EXPECT_LE(cbUnit * fsa.cUnit, cbTotal);
        EXPECT_GT(cbUnit * fsa.cUnit, cbTotal - cbUnit);
        EXPECT_LE(cbUnit * fsa.cUnitAvail, cbFree);
        EXPECT_GT(cbUnit * fsa.cUnitAvail, cbFree - cbUnit);
    }
}

TEST_F(DosCallsTest, QuerySysInfoRanges)
{
    // Value n lands in element n - 1 when the range starts at 1, so the full range ends at
    // aul[QSV_MAX - 1] and the next element serves as a guard.
    ULONG aul[QSV_MAX + 2];
    memset(aul, 0xCD, sizeof aul);
    ASSERT_EQ(DosQuerySysInfo(1, QSV_MAX, aul, QSV_MAX * sizeof(ULONG)), NO_ERROR);
    EXPECT_EQ(aul[QSV_MAX_PATH_LENGTH - 1], (ULONG)CCHMAXPATH);
    EXPECT_EQ(aul[QSV_BOOT_DRIVE - 1], 3u);
    EXPECT_EQ(aul[QSV_PAGE_SIZE - 1], (ULONG)sysconf(_SC_PAGESIZE));
    EXPECT_GE(aul[QSV_NUMPROCESSORS - 1], 1u);
    EXPECT_EQ(aul[QSV_MAX], 0xCDCDCDCDu) << "wrote past the range";

    // Refused are a start of 0, an end past QSV_MAX, a range that runs backwards and a buffer one
    // byte short. The last row is the smallest valid range, a single value.
    const struct {
        ULONG ulStart, ulLast, cb;
        APIRET rc;
    } rows[] = {
        {0, 5, 6 * 4, ERROR_INVALID_PARAMETER},
        {1, QSV_MAX + 1, (QSV_MAX + 1) * 4, ERROR_INVALID_PARAMETER},
        {6, 5, 4, ERROR_INVALID_PARAMETER},
        {1, QSV_MAX, QSV_MAX * 4 - 1, ERROR_BUFFER_OVERFLOW},
        {QSV_MAX, QSV_MAX, 4, NO_ERROR},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.ulStart) + ".." + std::to_string(row.ulLast));
        EXPECT_EQ(DosQuerySysInfo(row.ulStart, row.ulLast, aul, row.cb), row.rc);
    }

    const struct {
        const char *pszSetting;
        ULONG ulDrive;
    } boots[] = {{"E", 5}, {"e", 5}, {"D:", 4}, {"z:\\", 26}, {"", 3},
                 /* Not one letter: no drive, never the first character's. */
                 {"9", 0}, {"qq", 0}, {"C:x", 0}, {"c\\", 0}, {"D::", 0}};
    for (const auto &boot : boots) {
        SCOPED_TRACE(boot.pszSetting);
        // Set anew before each query, so the test also requires the call to notice a changed
        // setting. A letter counts from A as 1 in either case, which makes "z:\" 26.
        setenv("OS2_BOOT_DRIVE", boot.pszSetting, 1);
        ULONG ul = 0;
        ASSERT_EQ(DosQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &ul, sizeof ul), NO_ERROR);
        EXPECT_EQ(ul, boot.ulDrive);
    }
}

TEST_F(DosCallsTest, DateTimeIsLocal)
{
    setenv("TZ", "XYZ-5:30", 1);   /* UTC+5:30, no summer time */
    tzset();
    /* The clock the call reads: time() may read a coarser one, a tick
     * behind it across a second's turn. */
    struct timespec tsBefore, tsAfter;
    clock_gettime(CLOCK_REALTIME, &tsBefore);
    DATETIME dt;
    ASSERT_EQ(DosGetDateTime(&dt), NO_ERROR);
    clock_gettime(CLOCK_REALTIME, &tsAfter);
    time_t tBefore = tsBefore.tv_sec;
    time_t tAfter = tsAfter.tv_sec;
    struct tm tm = {};
    tm.tm_year = dt.year - 1900;
    tm.tm_mon = dt.month - 1;
    tm.tm_mday = dt.day;
    tm.tm_hour = dt.hours;
    tm.tm_min = dt.minutes;
    tm.tm_sec = dt.seconds;
    // Reading local fields as UTC gives a time 19800 seconds too late; taking off 5 h 30 min must
    // land between the two clock readings.
    time_t tAsUtc = timegm(&tm);                /* the fields read as UTC */
    EXPECT_GE(tAsUtc - 5 * 3600 - 1800, tBefore);
    EXPECT_LE(tAsUtc - 5 * 3600 - 1800, tAfter);
    // Minutes west of UTC, hence negative to the east: -(5 * 60 + 30).
    EXPECT_EQ(dt.timezone, -330);
    EXPECT_LT(dt.hundredths, 100);
    struct tm tmLocal;
    localtime_r(&tBefore, &tmLocal);
    EXPECT_EQ(dt.weekday, tmLocal.tm_wday);
}

/* The timer counts its own frequency a second: a sleep of 50 ms reads as
 * that much, give or take a loaded machine, and the count never goes back. */
TEST_F(DosCallsTest, TimerCountsAtItsFrequency)
{
    ULONG ulFreq = 0;
    ASSERT_EQ(DosTmrQueryFreq(&ulFreq), NO_ERROR);
    ASSERT_GT(ulFreq, 0u);
    // Joins the two 32-bit halves into one count. It uses EXPECT because a fatal assertion returns
    // without a value, which a lambda that returns one cannot do.
    auto fnTicks = [] {
        QWORD qw = {};
        EXPECT_EQ(DosTmrQueryTime(&qw), NO_ERROR);
        return ((ULONGLONG)qw.ulHi << 32) | qw.ulLo;
    };
    ULONGLONG ullBefore = fnTicks();
    ASSERT_EQ(DosSleep(50), NO_ERROR);
    ULONGLONG ullAfter = fnTicks();
    // A twentieth of the frequency is 50 ms, and nine tenths of that allows for rounding. At
    // 1000000 ticks a second the difference must be at least 45000 and below 5000000.
    EXPECT_GE(ullAfter - ullBefore, (ULONGLONG)ulFreq / 20 * 9 / 10);
    EXPECT_LT(ullAfter - ullBefore, (ULONGLONG)ulFreq * 5);
    for (int i = 0; i < 1000; i++) {
        ULONGLONG ull = fnTicks();
        // Equal counts are accepted, as two reads can fall within the same tick.
        ASSERT_GE(ull, ullAfter);
        ullAfter = ull;
    }
    EXPECT_EQ(DosTmrQueryFreq(nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosTmrQueryTime(nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(DosCallsTest, WriteGoesToTheDescriptor)
{
    int afd[2];
    ASSERT_EQ(pipe(afd), 0);
    ULONG cb = 0;
    // The pipe's write end is passed as the handle unchanged, and the 10 bytes include a CR LF
    // that must come out as it went in.
    ASSERT_EQ(DosWrite((HFILE)afd[1], "log line\r\n", 10, &cb), NO_ERROR);
    EXPECT_EQ(cb, 10u);
    char buf[16] = {};
    EXPECT_EQ(read(afd[0], buf, sizeof buf), 10);
    EXPECT_STREQ(buf, "log line\r\n");
    close(afd[0]);
    close(afd[1]);
    // The descriptor number is now closed. cb still holds 10 from the first write, so the next
    // check shows that a failed write resets it to 0.
    EXPECT_EQ(DosWrite((HFILE)afd[1], "x", 1, &cb), (APIRET)ERROR_INVALID_HANDLE);
    EXPECT_EQ(cb, 0u);
}

TEST_F(DosCallsTest, InfoBlocksKeepTheProcessType)
{
    PTIB ptib = nullptr;
    PPIB ppib = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(&ptib, &ppib), NO_ERROR);
    ASSERT_NE(ppib, nullptr);
    ASSERT_NE(ptib, nullptr);
    EXPECT_EQ(ppib->pib_ultype, (ULONG)PT_WINDOWABLEVIO);
    EXPECT_EQ(ppib->pib_ulpid, (ULONG)getpid());
    EXPECT_EQ(ptib->tib_ordinal, 1u);
    // Writes into the block itself; the second call must return the same address with the change
    // still there, and must accept null for the block not wanted.
    ppib->pib_ultype = PT_PM;
    PPIB ppibAgain = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(nullptr, &ppibAgain), NO_ERROR);
    EXPECT_EQ(ppibAgain, ppib);
    EXPECT_EQ(ppibAgain->pib_ultype, (ULONG)PT_PM);
    // The block lasts as long as the process, so the type is put back for tests that run later in
    // it.
    ppib->pib_ultype = PT_WINDOWABLEVIO;
}

// Filled in by the new thread and read by the test only after done is posted. The starting values
// are ones the checks reject, so a step that was skipped shows as a failure.
struct ThreadProbe {
    sem_t done;
    size_t cbStack = 0;
    ULONG ulOrdinal = 0;
    bool fDetached = false;
    int iMarker = 0;
};

static void ProbeThread(void *pv)
{
    ThreadProbe *pProbe = (ThreadProbe *)pv;
    pthread_attr_t attr;
    // Asks for the attributes the running thread really has, not those requested for it.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &pProbe->cbStack);
        int iState = 0;
        pthread_attr_getdetachstate(&attr, &iState);
        pProbe->fDetached = iState == PTHREAD_CREATE_DETACHED;
        pthread_attr_destroy(&attr);
    }
    PTIB ptib;
    DosGetInfoBlocks(&ptib, nullptr);
    pProbe->ulOrdinal = ptib->tib_ordinal;
    pProbe->iMarker = 42;
    // Posted last: everything written above is then visible to the waiting test, which may go on
    // at once.
    sem_post(&pProbe->done);
}

TEST(BeginThread, DetachedWithAtLeastTheStackAsked)
{
    /* The probes outlive the threads, which may still be returning. */
    static ThreadProbe s_aProbe[3];
    // No stated size, a small one, and one that is not a multiple of a 4096-byte page. The system
    // may round up, so the check is for at least the size asked.
    const unsigned acbStack[3] = {0u, 32768u, 1000000u};
    for (int i = 0; i < 3; i++) {
        unsigned cbStack = acbStack[i];
        SCOPED_TRACE(cbStack);
        ThreadProbe &probe = s_aProbe[i];
        sem_init(&probe.done, 0, 0);
        int iOrdinal = _beginthread(ProbeThread, nullptr, cbStack, &probe);
        // Ordinal 1 belongs to the main thread, so a new thread must get a higher one, the same
        // that it reads from its own information block.
        ASSERT_GT(iOrdinal, 1);
        // A detached thread cannot be joined, so the semaphore is how the test learns that the
        // probe is filled.
        sem_wait(&probe.done);
        EXPECT_EQ(probe.iMarker, 42);
        EXPECT_GE(probe.cbStack, (size_t)cbStack);
        EXPECT_TRUE(probe.fDetached);
        EXPECT_EQ(probe.ulOrdinal, (ULONG)iOrdinal);
    }
}

}  // namespace

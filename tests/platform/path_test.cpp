/*
 * Path resolution: OS/2 paths against a fixture tree, each row the path, the
 * working directory it is resolved from and the host path (or error) that
 * must come out.  "{T}" in an expected path stands for the tree's root.
 */
#include <ctype.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "crt.h"
#include "doscalls.h"
#include "host.h"
#include "host_fixture.h"

using karvex_test::HostFixture;

namespace {

class PathTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        m_tree.Write("d/Dir/File.TXT", "x");
        m_tree.Mkdir("d/Dir/sub");
        m_tree.Write("d/AB", "upper");
        m_tree.Write("d/ab", "lower");
        m_tree.Mkdir("out");
        m_tree.Mkdir("c");
    }

    std::string Expand(const std::string &s) const
    {
        std::string r = s;
        size_t i = r.find("{T}");
        if (i != std::string::npos)
            r.replace(i, 3, m_root);
        return r;
    }
};

struct PathCase {
    const char *pszCwd;         /* relative to the tree */
    const char *pszPath;
    APIRET rc;
    const char *pszHost;        /* when rc is NO_ERROR */
};

/* D: is {T}/d, E: is {T}/d/Dir/sub (a drive inside a drive), C: is "/". */
const PathCase kCases[] = {
    // Drive letters and separators
    {"out", "D:\\Dir\\File.TXT", NO_ERROR, "{T}/d/Dir/File.TXT"},
    {"out", "d:/Dir/File.TXT", NO_ERROR, "{T}/d/Dir/File.TXT"},
    {"out", "D:\\Dir/File.TXT", NO_ERROR, "{T}/d/Dir/File.TXT"},
    {"out", "D:\\\\\\Dir//\\File.TXT", NO_ERROR, "{T}/d/Dir/File.TXT"},
    {"out", "D:\\Dir\\File.TXT\\", NO_ERROR, "{T}/d/Dir/File.TXT"},
    {"out", "D:\\", NO_ERROR, "{T}/d"},
    // . and .., with the root as the floor
    {"out", "D:\\.\\Dir\\.\\File.TXT", NO_ERROR, "{T}/d/Dir/File.TXT"},
    {"out", "D:\\..\\..\\Dir\\File.TXT", NO_ERROR, "{T}/d/Dir/File.TXT"},
    {"out", "D:\\Dir\\..\\..\\..\\Dir\\File.TXT", NO_ERROR, "{T}/d/Dir/File.TXT"},
    {"out", "D:\\Dir\\sub\\..\\File.TXT", NO_ERROR, "{T}/d/Dir/File.TXT"},
    {"out", "C:\\..\\..\\etc", NO_ERROR, "/etc"},
    // Case: exact names win, else the first in name order, else as written
    {"out", "D:\\dir\\file.txt", NO_ERROR, "{T}/d/Dir/File.TXT"},
    {"out", "D:\\DIR\\FILE.TXT", NO_ERROR, "{T}/d/Dir/File.TXT"},
    {"out", "D:\\ab", NO_ERROR, "{T}/d/ab"},
    {"out", "D:\\Ab", NO_ERROR, "{T}/d/AB"},
    {"out", "D:\\DIR\\New\\X.txt", NO_ERROR, "{T}/d/Dir/New/X.txt"},
    {"out", "D:\\dir\\SUB\\Missing", NO_ERROR, "{T}/d/Dir/sub/Missing"},
    // Relative paths, x:name and the current drive
    {"out", "D:", NO_ERROR, "{T}/d"},
    {"out", "D:name", NO_ERROR, "{T}/d/name"},
    {"out", "name", NO_ERROR, "{T}/out/name"},
    {"d/Dir", "D:name", NO_ERROR, "{T}/d/Dir/name"},
    {"d/Dir", "D:", NO_ERROR, "{T}/d/Dir"},
    {"d/Dir", "name", NO_ERROR, "{T}/d/Dir/name"},
    {"d/Dir", ".\\File.TXT", NO_ERROR, "{T}/d/Dir/File.TXT"},
    {"d/Dir", "..\\..\\..\\Dir", NO_ERROR, "{T}/d/Dir"},
    {"d/Dir", "\\Dir", NO_ERROR, "{T}/d/Dir"},
    {"d/Dir", "/AB", NO_ERROR, "{T}/d/AB"},
    // The longest root holding the working directory decides
    {"d/Dir/sub", "\\x", NO_ERROR, "{T}/d/Dir/sub/x"},
    {"d/Dir/sub", "..\\x", NO_ERROR, "{T}/d/Dir/sub/x"},
    {"d/Dir/sub", "D:x", NO_ERROR, "{T}/d/x"},
    {"d/Dir/sub", "e:x", NO_ERROR, "{T}/d/Dir/sub/x"},
    // On C: (the host root) a host path means the same on both sides
    {"out", "\\etc", NO_ERROR, "/etc"},
    {"out", "/etc/..\\etc", NO_ERROR, "/etc"},
    // Unmapped drives and bad input
    {"out", "F:\\x", ERROR_INVALID_DRIVE, nullptr},
    {"out", "f:x", ERROR_INVALID_DRIVE, nullptr},
    {"out", "", ERROR_FILE_NOT_FOUND, nullptr},
};

TEST_F(PathTest, ResolvesEachRow)
{
    MapDrive('D', "d");
    MapDrive('E', "d/Dir/sub");
    for (const PathCase &c : kCases) {
        SCOPED_TRACE(std::string("cwd ") + c.pszCwd + ", path \"" + c.pszPath + "\"");
        Chdir(c.pszCwd);
        HostPath path;
        ASSERT_EQ(HostResolvePath(c.pszPath, &path), c.rc);
        if (c.rc == NO_ERROR) {
            EXPECT_EQ(path.sHost, Expand(c.pszHost));
        }
    }
}

/* C: mapped away from the host root: a working directory outside every drive
 * keeps relative names, while "\" and "C:name" go to C:'s root. */
TEST_F(PathTest, WorkingDirectoryOutsideEveryDrive)
{
    MapDrive('C', "c");
    MapDrive('D', "d");
    Chdir("out");
    const PathCase cases[] = {
        {"out", "name", NO_ERROR, "{T}/out/name"},
        {"out", "..\\name", NO_ERROR, "{T}/out/name"},
        {"out", "\\x", NO_ERROR, "{T}/c/x"},
        {"out", "C:x", NO_ERROR, "{T}/c/x"},
        {"out", "c:\\..\\x", NO_ERROR, "{T}/c/x"},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.pszPath);
        HostPath path;
        ASSERT_EQ(HostResolvePath(c.pszPath, &path), c.rc);
        EXPECT_EQ(path.sHost, Expand(c.pszHost));
    }
}

TEST_F(PathTest, DriveSettingWithTrailingSeparators)
{
    setenv("OS2_DRIVE_D", (P("d") + "//").c_str(), 1);
    HostPath path;
    ASSERT_EQ(HostResolvePath("D:\\Dir", &path), NO_ERROR);
    EXPECT_EQ(path.sHost, P("d/Dir"));
    EXPECT_TRUE(HostResolvePath("D:\\", &path) == NO_ERROR && path.fDriveRoot);
}

/* CCHMAXPATH counts the terminator: 259 bytes pass, 260 are refused. */
TEST_F(PathTest, LengthLimitAtExactlyCchMaxPath)
{
    MapDrive('D', "d");
    struct {
        size_t cch;
        APIRET rc;
    } const rows[] = {{CCHMAXPATH - 1, NO_ERROR}, {CCHMAXPATH, ERROR_FILENAME_EXCED_RANGE},
                      {CCHMAXPATH + 40, ERROR_FILENAME_EXCED_RANGE}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.cch);
        /* D:\Dir\ and then names of 100 bytes, separated, up to the length. */
        std::string s = "D:\\Dir";
        while (s.size() < row.cch) {
            s += '\\';
            s += std::string(std::min<size_t>(100, row.cch - s.size()), 'n');
        }
        ASSERT_EQ(s.size(), row.cch);
        HostPath path;
        EXPECT_EQ(HostResolvePath(s.c_str(), &path), row.rc);
        FILESTATUS3 fs;
        EXPECT_EQ(DosQueryPathInfo(s.c_str(), FIL_STANDARD, &fs, sizeof fs),
                  row.rc == NO_ERROR ? (APIRET)ERROR_PATH_NOT_FOUND : row.rc);
    }
}

/* Of many names that differ only in case, none exact, the first in name
 * order wins: the raw bytes decide, whatever order the folder keeps. */
TEST_F(PathTest, CaseFoldPicksTheFirstInNameOrder)
{
    MapDrive('D', "d");
    for (int iMask = 0; iMask < 15; iMask++) {          /* every variant but "ABCD" */
        std::string sName = "abcd";
        for (int i = 0; i < 4; i++)
            if ((iMask >> i) & 1)
                sName[3 - i] = (char)toupper(sName[3 - i]);
        m_tree.Write("d/fold/" + sName, sName);
    }
    HostPath path;
    ASSERT_EQ(HostResolvePath("D:\\FOLD\\ABCD", &path), NO_ERROR);
    EXPECT_EQ(path.sHost, P("d/fold/ABCd"));
}

/* The resolution says when a folder on the way is missing, which the calls
 * turn into ERROR_PATH_NOT_FOUND rather than ERROR_FILE_NOT_FOUND. */
TEST_F(PathTest, MissingEntryAgainstMissingFolder)
{
    MapDrive('D', "d");
    struct {
        const char *pszPath;
        bool fStat;
        bool fParentMissing;
    } const rows[] = {
        {"D:\\dir\\file.txt", true, false},
        {"D:\\Dir\\nothing", false, false},
        {"D:\\Dir\\nothing\\deeper", false, true},
        {"D:\\Dir\\File.TXT\\below", false, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszPath);
        HostPath path;
        ASSERT_EQ(HostResolvePath(row.pszPath, &path), NO_ERROR);
        EXPECT_EQ(path.fStat, row.fStat);
        EXPECT_EQ(path.fParentMissing, row.fParentMissing);
    }
}

/* A relative name that the working directory does not hold is answered
 * without asking which drive that directory lies on; every row must still
 * come out as the full resolution has it, on a drive (where ".." climbs
 * towards the root) and off every drive (where it stays put). */
TEST_F(PathTest, CrtStatOfRelativeNamesAsResolved)
{
    MapDrive('C', "c");
    MapDrive('D', "d");
    MapDrive('E', "d/Dir/sub");
    ASSERT_EQ(symlink(P("out").c_str(), P("d/Dir/Away").c_str()), 0);
    m_tree.Mkdir("out/x");
    struct {
        const char *pszCwd;
        const char *pszPath;
        int iErrno;             /* 0: found */
        const char *pszFound;   /* what it finds, relative to the tree */
    } const rows[] = {
        {"d/Dir", "File.TXT", 0, "d/Dir/File.TXT"},
        {"d/Dir", "file.txt", 0, "d/Dir/File.TXT"},
        {"d/Dir", "./SUB/", 0, "d/Dir/sub"},
        {"d/Dir", "nothing", ENOENT, nullptr},
        {"d/Dir", "nothing/deeper", ENOENT, nullptr},
        {"d/Dir", "123", ENOENT, nullptr},
        {"d/Dir", "File.TXT/below", ENOTDIR, nullptr},
        {"d/Dir", "Away/x", ENOENT, nullptr},       /* a link off the drive */
        {"d/Dir", "..\\ab", 0, "d/ab"},
        {"d/Dir", "..\\..\\AB", 0, "d/AB"},          /* D:'s root is the floor */
        {"d/Dir/sub", "..\\Dir", ENOENT, nullptr},   /* and E:'s here */
        {"out", "X", 0, "out/x"},
        {"out", "..\\out\\x", ENOENT, nullptr},     /* ".." stays in out */
        {"out", "y/z", ENOENT, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string("cwd ") + row.pszCwd + ", path \"" + row.pszPath + "\"");
        Chdir(row.pszCwd);
        HostPath path;
        ASSERT_EQ(HostResolvePath(row.pszPath, &path), NO_ERROR);
        CRTSTAT st;
        errno = 0;
        int iRet = CrtStat(row.pszPath, &st);
        if (row.iErrno == 0) {
            ASSERT_EQ(iRet, 0);
            struct stat stWant;
            ASSERT_EQ(stat(P(row.pszFound).c_str(), &stWant), 0);
            EXPECT_EQ(st.st_ino, (ULONGLONG)stWant.st_ino);
            EXPECT_TRUE(path.fStat);
        } else {
            EXPECT_EQ(iRet, -1);
            EXPECT_EQ(errno, row.iErrno);
            EXPECT_FALSE(path.fStat);
        }
    }

    /* A working directory removed under the caller holds nothing. */
    Chdir("gone");
    ASSERT_EQ(rmdir(P("gone").c_str()), 0);
    CRTSTAT st;
    EXPECT_EQ(CrtStat("anything", &st), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace

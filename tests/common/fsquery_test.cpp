/*
 * PathIsFile, PathIsDir and QueryFileSize on a fixture drive; PathNameIs.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "drives.h"
#include "fsquery.h"

namespace {

class FsQueryTest : public DriveTest {};

TEST_F(FsQueryTest, FilesDirectoriesAndFailures)
{
    treeT.Mkdir("dir/sub");
    treeT.Write("empty.txt", "");
    treeT.Write(".hidden", std::string(5000, 'h'));     /* hidden: a dot name */
    treeT.Write("dir/sub/f.txt", "12345");
    unsetenv("OS2_DRIVE_Q");

    static const struct {
        const char *pszPath;
        int fFile, fDir;
        LONGLONG llSize;
    } aCases[] = {
        {"T:\\dir", 0, 1, 0},
        {"T:\\dir\\", 0, 1, 0},
        {"T:\\", 0, 1, 0},
        {"T:\\empty.txt", 1, 0, 0},
        {"T:\\.hidden", 1, 0, 5000},
        {"t:\\DIR/Sub\\F.TXT", 1, 0, 5},        /* mixed separators, any case */
        {"T:\\missing", 0, 0, 0},
        {"T:\\dir\\missing\\f.txt", 0, 0, 0},
        {"Q:\\anything", 0, 0, 0},              /* a drive that is not there */
        {"", 0, 0, 0},
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.pszPath);
        EXPECT_EQ(PathIsFile(c.pszPath), c.fFile);
        EXPECT_EQ(PathIsDir(c.pszPath), c.fDir);
        EXPECT_EQ(QueryFileSize(c.pszPath), c.llSize);
    }
    EXPECT_EQ(PathIsFile(nullptr), 0);
}

TEST_F(FsQueryTest, SystemFileCountsAsFile)
{
    treeT.Write("sys.bin", std::string(5000, 's'));
    if (!SetDosAttrib(treeT.Path("sys.bin"), "0x6"))
        GTEST_SKIP() << "no extended attributes on " << treeT.Root();
    EXPECT_EQ(PathIsFile("T:\\sys.bin"), 1);
    EXPECT_EQ(PathIsDir("T:\\sys.bin"), 0);
    EXPECT_EQ(QueryFileSize("T:\\sys.bin"), 5000);
}

/* A 32-bit size would read 1 GiB for this 5 GiB file (sparse, so it
 * costs no disk space). */
TEST_F(FsQueryTest, SizeOfFilesOfFourGiBAndMore)
{
    static const LONGLONG allSizes[] = {0xFFFFFFFFLL, 0x100000000LL, 5LL << 30};
    for (LONGLONG llSize : allSizes) {
        SCOPED_TRACE(llSize);
        treeT.Write("big.img", "");
        ASSERT_EQ(truncate(treeT.Path("big.img").c_str(), (off_t)llSize), 0);
        EXPECT_EQ(QueryFileSize("T:\\big.img"), llSize);
        EXPECT_EQ(PathIsFile("T:\\big.img"), 1);
    }
}

}  // namespace

/* The last name as the file system compares names, whatever the case and
 * separator; a name that is only longer or shorter is another name. */
TEST(PathNameIsTest, LastNameInAnyCase)
{
    static const struct {
        const char *pszPath;
        const char *pszName;
        int fIs;
    } aCases[] = {
        {"C:\\HOME\\OS2KARVEX/crcdata.new", "crcdata.new", 1},
        {"C:\\home/os2karvex/CRCDATA.NEW", "crcdata.new", 1},
        {"C:\\home\\OS2KARVEX.LIST", "os2karvex.list", 1},
        {"C:OS2KARVEX.LIST", "os2karvex.list", 1},
        {"os2karvex.list", "os2karvex.list", 1},
        {"C:\\home/crcdata.new2", "crcdata.new", 0},
        {"C:\\home/xcrcdata.new", "crcdata.new", 0},
        {"C:\\home/crcdata.ne", "crcdata.new", 0},
        {"C:\\crcdata.new/", "crcdata.new", 0},
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.pszPath);
        EXPECT_EQ(PathNameIs(c.pszPath, c.pszName), c.fIs);
    }
}

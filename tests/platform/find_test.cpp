/*
 * Directory search and attributes: which entries an attribute mask lets
 * through (by dot name, by user.DOSATTRIB, by the owner's write bit), the
 * order they come in, the entries that are never listed, and the calls'
 * return codes.
 */
#include <errno.h>
#include <stddef.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "doscalls.h"
#include "host.h"
#include "kitext.h"
#include "host_fixture.h"

using karvex_test::HostFixture;

namespace {

struct Found {
    std::string sName;
    ULONG attr;
    ULONG cbFile;
    bool fDated = false;                /* fdateLastWrite is not zero */
    bool operator==(const Found &o) const
    {
        return sName == o.sName && attr == o.attr && cbFile == o.cbFile && fDated == o.fDated;
    }
};

std::ostream &operator<<(std::ostream &os, const Found &f)
{
    return os << f.sName << " attr " << f.attr << " size " << f.cbFile << (f.fDated ? " dated" : " no date");
}

/* Every entry of a search, in the order it came, or the error that stopped
 * it before the end. */
static APIRET FindAll(const std::string &spec, ULONG flAttr, std::vector<Found> *paOut,
                      HDIR hdirStart = HDIR_SYSTEM)
{
    paOut->clear();
    HDIR hdir = hdirStart;
    FILEFINDBUF3 buf;
    ULONG c = 1;
    APIRET rc = DosFindFirst(spec.c_str(), &hdir, flAttr, &buf, sizeof buf, &c, FIL_STANDARD);
    while (rc == NO_ERROR) {
        EXPECT_EQ(c, 1u);
        EXPECT_EQ(buf.cchName, strlen(buf.achName));
        USHORT usDate;
        memcpy(&usDate, &buf.fdateLastWrite, sizeof usDate);
        paOut->push_back({buf.achName, buf.attrFile, buf.cbFile, usDate != 0});
        rc = DosFindNext(hdir, &buf, sizeof buf, &c);
    }
    DosFindClose(hdir);
    return rc == ERROR_NO_MORE_FILES ? NO_ERROR : rc;
}

static std::vector<std::string> Names(const std::vector<Found> &a)
{
    std::vector<std::string> names;
    for (const Found &f : a)
        names.push_back(f.sName);
    return names;
}

class FindTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        m_tree.Mkdir("d");
        MapDrive('D', "d");
    }

    /* Sets user.DOSATTRIB in its text form; false when the file system of
     * the temporary folder keeps no user attributes. */
    bool SetDosAttrib(const std::string &rel, const char *pszValue)
    {
        if (karvex_test::SetDosAttrib(P(rel), pszValue))
            return true;
        EXPECT_TRUE(errno == ENOTSUP || errno == EPERM) << strerror(errno);
        return false;
    }
};

struct MaskCase {
    ULONG flAttr;
    const char *pszWhy;
    std::vector<std::string> names;
};

/* Fixture: plain, .dotfile, readonly (mode 0444), sub/, .dotdir/, all below
 * D:\m (not a root, so "." and ".." are there too). */
TEST_F(FindTest, AttributeMaskOnFilesAndFolders)
{
    m_tree.Write("d/m/plain", "p");
    m_tree.Write("d/m/.dotfile", "h");
    m_tree.Write("d/m/readonly", "r");
    chmod(P("d/m/readonly").c_str(), 0444);
    m_tree.Mkdir("d/m/sub");
    m_tree.Mkdir("d/m/.dotdir");

    const MaskCase cases[] = {
        {FILE_NORMAL, "no bits: plain and read-only files only", {"plain", "readonly"}},
        {FILE_READONLY, "read-only never excludes, so no change", {"plain", "readonly"}},
        {FILE_HIDDEN, "hidden files join", {".dotfile", "plain", "readonly"}},
        {FILE_DIRECTORY, "folders join, not the hidden one",
         {".", "..", "plain", "readonly", "sub"}},
        {FILE_DIRECTORY | FILE_HIDDEN, "everything",
         {".", "..", ".dotdir", ".dotfile", "plain", "readonly", "sub"}},
        {MUST_HAVE_DIRECTORY | FILE_DIRECTORY, "the walker's folder pass", {".", "..", "sub"}},
        {MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_HIDDEN, "folders, hidden too",
         {".", "..", ".dotdir", "sub"}},
        {MUST_HAVE_HIDDEN | FILE_HIDDEN | FILE_DIRECTORY, "only hidden entries",
         {".dotdir", ".dotfile"}},
        {MUST_HAVE_READONLY | FILE_HIDDEN, "only read-only files", {"readonly"}},
        {MUST_HAVE_DIRECTORY | FILE_HIDDEN, "must be a folder, folders not allowed", {}},
    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(c.pszWhy);
        std::vector<Found> found;
        ASSERT_EQ(FindAll("D:\\m\\*", c.flAttr, &found), NO_ERROR);
        EXPECT_EQ(Names(found), c.names);
    }

    std::vector<Found> all;
    ASSERT_EQ(FindAll("D:\\m\\*", FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM, &all), NO_ERROR);
    const std::pair<const char *, ULONG> attrs[] = {
        {".", FILE_DIRECTORY}, {"..", FILE_DIRECTORY}, {".dotdir", FILE_DIRECTORY | FILE_HIDDEN},
        {".dotfile", FILE_HIDDEN}, {"plain", FILE_NORMAL}, {"readonly", FILE_READONLY},
        {"sub", FILE_DIRECTORY}};
    ASSERT_EQ(all.size(), std::size(attrs));
    for (size_t i = 0; i < all.size(); i++) {
        SCOPED_TRACE(all[i].sName);
        EXPECT_EQ(all[i].sName, attrs[i].first);
        EXPECT_EQ(all[i].attr, attrs[i].second);
    }
}

/* The same rules with the bits from user.DOSATTRIB, as Samba and Wine keep
 * them: hidden, system and read-only, on files and on a folder. */
TEST_F(FindTest, AttributeMaskFromDosAttrib)
{
    m_tree.Write("d/x/xhidden", "1");
    m_tree.Write("d/x/xsystem", "2");
    m_tree.Write("d/x/xhidsys", "3");
    m_tree.Write("d/x/xreadonly", "4");
    m_tree.Write("d/x/xarchived", "5");
    m_tree.Mkdir("d/x/xsysdir");
    if (!SetDosAttrib("d/x/xhidden", "0x2"))
        GTEST_SKIP() << "the temporary folder's file system keeps no user.* attributes";
    ASSERT_TRUE(SetDosAttrib("d/x/xsystem", "0x4"));
    ASSERT_TRUE(SetDosAttrib("d/x/xhidsys", "0x6"));
    ASSERT_TRUE(SetDosAttrib("d/x/xreadonly", "0x1"));
    ASSERT_TRUE(SetDosAttrib("d/x/xarchived", "0x20"));
    ASSERT_TRUE(SetDosAttrib("d/x/xsysdir", "0x14"));

    const MaskCase cases[] = {
        {FILE_NORMAL, "hidden and system files drop out", {"xarchived", "xreadonly"}},
        {FILE_HIDDEN, "hidden alone is not enough for hidden+system",
         {"xarchived", "xhidden", "xreadonly"}},
        {FILE_SYSTEM, "system alone", {"xarchived", "xreadonly", "xsystem"}},
        {FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM, "the walker's file pass: every file",
         {"xarchived", "xhidden", "xhidsys", "xreadonly", "xsystem"}},
        {MUST_HAVE_DIRECTORY | FILE_DIRECTORY, "a system folder is not walked", {".", ".."}},
        {MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_SYSTEM, "unless the mask allows it",
         {".", "..", "xsysdir"}},
        {MUST_HAVE_SYSTEM | FILE_SYSTEM | FILE_HIDDEN | FILE_DIRECTORY, "only system entries",
         {"xhidsys", "xsysdir", "xsystem"}},
    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(c.pszWhy);
        std::vector<Found> found;
        ASSERT_EQ(FindAll("D:\\x\\*", c.flAttr, &found), NO_ERROR);
        EXPECT_EQ(Names(found), c.names);
    }

    const std::pair<const char *, ULONG> attrs[] = {
        {"D:\\x\\xhidden", FILE_HIDDEN},          {"D:\\x\\xsystem", FILE_SYSTEM},
        {"D:\\x\\xhidsys", FILE_HIDDEN | FILE_SYSTEM}, {"D:\\x\\xreadonly", FILE_READONLY},
        {"D:\\x\\xarchived", FILE_ARCHIVED},      {"D:\\x\\xsysdir", FILE_DIRECTORY | FILE_SYSTEM}};
    for (const auto &[pszPath, attr] : attrs) {
        SCOPED_TRACE(pszPath);
        FILESTATUS3 fs;
        ASSERT_EQ(DosQueryPathInfo(pszPath, FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
        EXPECT_EQ(fs.attrFile, attr);
    }
}

/* The value's text form, and Samba's binary form that starts with it. */
TEST(DosAttribParse, TextAndBinaryForms)
{
    const struct {
        std::string value;
        ULONG attr;
    } rows[] = {
        {"0x6", FILE_HIDDEN | FILE_SYSTEM},
        {"0X22", FILE_HIDDEN | FILE_ARCHIVED},
        {"0x1", FILE_READONLY},
        {"0x10", 0},                                    /* the folder bit is the file system's */
        {std::string("0x20\0\x03\x00\x01\x02", 9), FILE_ARCHIVED},
        {"", 0},
        {"0x", 0},
        {"hidden", 0},
        {"0x2z", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(HostParseDosAttrib(row.value.data(), row.value.size()), row.attr);
    }
}

/* Name order without regard to case, ties by the bytes: "_" (0x5F) sorts
 * before letters only once they are folded, "A" before "a", and bytes above
 * 0x7F after ASCII. */
TEST_F(FindTest, NameOrderIgnoresCaseAndBreaksTiesByBytes)
{
    const char *apszNames[] = {"b2", "Z", "a", "_a", "Ab", "A", "B", "\xc3\xa9t\xc3\xa9", "0",
                               /* alike in their first 16 bytes after folding, or all of them */
                               "SameFirstSixteen", "samefirstsixteen", "SAMEFIRSTSIXTEEN_b",
                               "samefirstsixteen_A", "samefirstsixteeN"};
    for (const char *pszName : apszNames)
        m_tree.Write(std::string("d/o/") + pszName, "x");
    std::vector<Found> found;
    ASSERT_EQ(FindAll("D:\\o\\*", FILE_NORMAL, &found), NO_ERROR);
    const std::vector<std::string> expected = {"0", "_a", "A", "a", "Ab", "B", "b2",
                                               "SameFirstSixteen", "samefirstsixteeN",
                                               "samefirstsixteen", "samefirstsixteen_A",
                                               "SAMEFIRSTSIXTEEN_b", "Z", "\xc3\xa9t\xc3\xa9"};
    EXPECT_EQ(Names(found), expected);
}

/* The sort by keys gives HostNameCompare's order whatever the names: many
 * drawn from few bytes, so that prefixes, case ties, keys alike and names
 * alike all come up, against a plain sort by the comparison itself. */
TEST(NameSort, KeysOrderAsTheComparisonDoes)
{
    const char achBytes[] = {'a', 'A', 'b', 'B', '_', '0', '.', '\xc3', '\xa9', 'z'};
    unsigned uSeed = 12345;
    auto fnNext = [&uSeed](unsigned uBound) {
        uSeed = uSeed * 1103515245u + 12345u;
        return (uSeed >> 8) % uBound;
    };
    std::vector<std::string> asNames;
    for (int i = 0; i < 20000; i++) {
        std::string s(fnNext(3) == 0 ? "aaaaAAAAaaaaAAAA" : "");
        for (unsigned k = fnNext(22); k > 0; k--)
            s += achBytes[fnNext(sizeof achBytes)];
        asNames.push_back(s);
    }
    std::vector<std::string> asExpected = asNames;
    std::sort(asExpected.begin(), asExpected.end(), [](const std::string &a, const std::string &b) {
        return HostNameCompare(a.c_str(), b.c_str()) < 0;
    });
    HostSortByName(&asNames, [](const std::string &s) { return s.c_str(); });
    EXPECT_EQ(asNames, asExpected);
}

/* "." and ".." come first in every folder but a drive's root. */
TEST_F(FindTest, DotEntriesEverywhereButAtRoot)
{
    m_tree.Mkdir("d/.a");
    m_tree.Write("d/_b", "x");
    m_tree.Mkdir("d/sub/deeper");
    const struct {
        const char *pszSpec;
        std::vector<std::string> names;
    } rows[] = {
        {"D:\\*", {".a", "_b", "sub"}},
        {"D:*", {".a", "_b", "sub"}},
        {"D:\\sub\\*", {".", "..", "deeper"}},
        {"D:\\sub\\deeper\\*", {".", ".."}},
        {"D:\\SUB\\*.*", {".", "..", "deeper"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszSpec);
        std::vector<Found> found;
        ASSERT_EQ(FindAll(row.pszSpec, FILE_DIRECTORY | FILE_HIDDEN, &found), NO_ERROR);
        EXPECT_EQ(Names(found), row.names);
    }
}

/* A FIFO, a socket, a link loop, a dangling link and a link to a folder are
 * never listed; a link to a file is listed as that file. */
TEST_F(FindTest, SpecialEntriesAreNotListed)
{
    m_tree.Write("d/s/file", "12345");
    m_tree.Mkdir("d/s/dir");
    ASSERT_EQ(mkfifo(P("d/s/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("loop2", P("d/s/loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", P("d/s/loop2").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", P("d/s/dangling").c_str()), 0);
    ASSERT_EQ(symlink("dir", P("d/s/linkdir").c_str()), 0);
    ASSERT_EQ(symlink("file", P("d/s/linkfile").c_str()), 0);

    int fdSock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fdSock, 0);
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::string sSock = P("d/s/sock");
    bool fSocket = sSock.size() < sizeof addr.sun_path;
    if (fSocket) {
        memcpy(addr.sun_path, sSock.c_str(), sSock.size() + 1);
        ASSERT_EQ(bind(fdSock, (struct sockaddr *)&addr, sizeof addr), 0);
    }

    std::vector<Found> found;
    ASSERT_EQ(FindAll("D:\\s\\*", FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM, &found), NO_ERROR);
    close(fdSock);
    const std::vector<std::string> expected = {".", "..", "dir", "file", "linkfile"};
    EXPECT_EQ(Names(found), expected);
    ASSERT_EQ(found.size(), expected.size());
    EXPECT_EQ(found[4].attr, (ULONG)FILE_NORMAL);
    EXPECT_EQ(found[4].cbFile, 5u);
}

/* With C: on the host root, the folders of other file systems (/proc, /sys)
 * are not listed, and the root has no "." or "..". */
TEST_F(FindTest, MountPointsAreNotListed)
{
    struct stat stRoot, stProc;
    if (stat("/", &stRoot) != 0 || stat("/proc", &stProc) != 0 || stRoot.st_dev == stProc.st_dev)
        GTEST_SKIP() << "/proc is not a separate file system here";
    std::vector<Found> found;
    ASSERT_EQ(FindAll("C:\\*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM,
                      &found), NO_ERROR);
    std::vector<std::string> names = Names(found);
    EXPECT_EQ(std::count(names.begin(), names.end(), "proc"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0);
    EXPECT_GT(std::count(names.begin(), names.end(), "etc"), 0);
    /* By name it is still reachable. */
    FILESTATUS3 fs;
    EXPECT_EQ(DosQueryPathInfo("C:\\proc", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
    EXPECT_EQ(fs.attrFile & FILE_DIRECTORY, (ULONG)FILE_DIRECTORY);
}

TEST_F(FindTest, WildcardsIgnoreCase)
{
    for (const char *pszName : {"README", "readme.txt", "Read.Me", "notes.TXT", "a"})
        m_tree.Write(std::string("d/w/") + pszName, "x");
    const struct {
        const char *pszPattern;
        std::vector<std::string> names;
    } rows[] = {
        {"*", {"a", "notes.TXT", "Read.Me", "README", "readme.txt"}},
        {"*.*", {"a", "notes.TXT", "Read.Me", "README", "readme.txt"}},
        {"*.txt", {"notes.TXT", "readme.txt"}},
        {"READ*", {"Read.Me", "README", "readme.txt"}},
        {"readme.*", {"README", "readme.txt"}},
        {"?", {"a"}},
        {"re?d.me", {"Read.Me"}},
        {"x*", {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszPattern);
        std::vector<Found> found;
        ASSERT_EQ(FindAll(std::string("D:\\w\\") + row.pszPattern, FILE_NORMAL, &found), NO_ERROR);
        EXPECT_EQ(Names(found), row.names);
    }
}

TEST_F(FindTest, ReturnCodes)
{
    m_tree.Write("d/r/only", "x");
    HDIR hdir = HDIR_SYSTEM;
    FILEFINDBUF3 buf;
    ULONG c = 1;
    const struct {
        const char *pszSpec;
        APIRET rc;
    } rows[] = {
        {"D:\\r\\nothing*", ERROR_NO_MORE_FILES},
        {"D:\\missing\\*", ERROR_PATH_NOT_FOUND},
        {"D:\\r\\only\\*", ERROR_PATH_NOT_FOUND},
        {"Q:\\*", ERROR_INVALID_DRIVE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszSpec);
        c = 1;
        EXPECT_EQ(DosFindFirst(row.pszSpec, &hdir, FILE_NORMAL, &buf, sizeof buf, &c, FIL_STANDARD),
                  row.rc);
        EXPECT_EQ(c, 0u);
    }
    std::string sLong = "D:\\r\\" + std::string(CCHMAXPATH, 'x');
    c = 1;
    EXPECT_EQ(DosFindFirst(sLong.c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &c, FIL_STANDARD),
              (APIRET)ERROR_FILENAME_EXCED_RANGE);

    /* The end of a search, then its handle is still open until closed. */
    c = 1;
    ASSERT_EQ(DosFindFirst("D:\\r\\*", &hdir, FILE_NORMAL, &buf, sizeof buf, &c, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(DosFindNext(hdir, &buf, sizeof buf, &c), (APIRET)ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindNext(hdir, &buf, sizeof buf, &c), (APIRET)ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
    EXPECT_EQ(DosFindNext(hdir, &buf, sizeof buf, &c), (APIRET)ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFindClose(12345), (APIRET)ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFindFirst("D:\\r\\*", &hdir, FILE_NORMAL, &buf, sizeof buf, &c, FIL_QUERYEASIZE),
              (APIRET)ERROR_INVALID_LEVEL);
}

/* A folder that is there but cannot be opened for want of descriptors is
 * not a missing folder: the walk's "cannot search it" line must give the
 * reason the system gave. */
TEST_F(FindTest, NoDescriptorLeftIsNotAMissingFolder)
{
    m_tree.Write("d/r/only", "x");
    struct rlimit rlWas;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rlWas), 0);
    std::vector<int> aFds;
    int fd;
    struct rlimit rlLow = rlWas;
    rlLow.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &rlLow), 0);
    while ((fd = dup(0)) >= 0)
        aFds.push_back(fd);
    int iErr = errno;
    HDIR hdir = HDIR_SYSTEM;
    FILEFINDBUF3 buf;
    ULONG c = 1;
    APIRET rc = DosFindFirst("D:\\r\\*", &hdir, FILE_NORMAL, &buf, sizeof buf, &c, FIL_STANDARD);
    for (int fdHeld : aFds)
        close(fdHeld);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &rlWas), 0);
    ASSERT_EQ(iErr, EMFILE);
    EXPECT_EQ(rc, (APIRET)ERROR_TOO_MANY_OPEN_FILES);
    EXPECT_EQ(c, 0u);
}

/* The buffer must hold the fixed part, the name and its terminator: one
 * byte less gives ERROR_BUFFER_OVERFLOW and the entry waits for a larger
 * buffer; nothing is written past what the caller gave. */
TEST_F(FindTest, BufferTooSmallForTheEntry)
{
    m_tree.Write("d/b/abcdef", "x");
    m_tree.Write("d/b/ghi", "x");
    const ULONG cbExact = (ULONG)offsetof(FILEFINDBUF3, achName) + 6 + 1;
    std::vector<unsigned char> ab(sizeof(FILEFINDBUF3) + 16, 0xEE);
    HDIR hdir = HDIR_CREATE;
    ULONG c = 1;
    EXPECT_EQ(DosFindFirst("D:\\b\\*", &hdir, FILE_NORMAL, ab.data(), cbExact - 1, &c, FIL_STANDARD),
              (APIRET)ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(ab[cbExact - 2], 0xEE);
    EXPECT_EQ(DosFindNext(hdir, ab.data(), cbExact, &c), NO_ERROR);
    EXPECT_STREQ(((FILEFINDBUF3 *)ab.data())->achName, "abcdef");
    EXPECT_EQ(ab[cbExact], 0xEE);
    const ULONG cbGhi = (ULONG)offsetof(FILEFINDBUF3, achName) + 3 + 1;
    EXPECT_EQ(DosFindNext(hdir, ab.data(), cbGhi - 1, &c), (APIRET)ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosFindNext(hdir, ab.data(), cbGhi, &c), NO_ERROR);
    EXPECT_STREQ(((FILEFINDBUF3 *)ab.data())->achName, "ghi");
    EXPECT_EQ(DosFindNext(hdir, ab.data(), 286, &c), (APIRET)ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
}

/* A run of a search (SearchRun): the entries one call stored, in the order they lie
 * in the buffer, and the bytes from the buffer's start to the end of the
 * last one's terminator. */
struct SearchRun {
    std::vector<Found> aFound;
    size_t cbUsed = 0;
};

/*
 * Every entry of a search, cAsk at a time into a buffer of cbBuf bytes with
 * guard bytes after it, one SearchRun a call; each run is checked as it lies:
 * as many entries as the count says, each on a ULONG's boundary, chained by
 * oNextEntryOffset (0 in the last), each whole inside cbBuf, and nothing
 * written past cbBuf.
 */
static APIRET FindRuns(const std::string &sPattern, ULONG flAttr, ULONG cAsk, ULONG cbBuf,
                       std::vector<SearchRun> *paRun)
{
    paRun->clear();
    std::vector<unsigned char> ab(cbBuf + 64, 0xEE);
    HDIR hdir = HDIR_CREATE;
    ULONG c = cAsk;
    APIRET rc = DosFindFirst(sPattern.c_str(), &hdir, flAttr, ab.data(), cbBuf, &c, FIL_STANDARD);
    while (rc == NO_ERROR) {
        EXPECT_GE(c, 1u);
        EXPECT_LE(c, cAsk);
        SearchRun run;
        size_t ib = 0;
        for (ULONG i = 0; i < c && ib + offsetof(FILEFINDBUF3, achName) < cbBuf; i++) {
            EXPECT_EQ(ib % alignof(FILEFINDBUF3), 0u) << "entry " << i;
            const FILEFINDBUF3 *p = (const FILEFINDBUF3 *)(ab.data() + ib);
            run.cbUsed = ib + offsetof(FILEFINDBUF3, achName) + p->cchName + 1;
            EXPECT_LE(run.cbUsed, cbBuf) << "entry " << i;
            EXPECT_EQ(p->cchName, strnlen(p->achName, cbBuf - ib - offsetof(FILEFINDBUF3, achName)));
            USHORT usDate;
            memcpy(&usDate, &p->fdateLastWrite, sizeof usDate);
            run.aFound.push_back({p->achName, p->attrFile, p->cbFile, usDate != 0});
            if (i + 1 < c)
                EXPECT_GE(p->oNextEntryOffset, offsetof(FILEFINDBUF3, achName) + p->cchName + 1);
            else
                EXPECT_EQ(p->oNextEntryOffset, 0u);
            ib += p->oNextEntryOffset;
        }
        EXPECT_EQ(run.aFound.size(), c) << "the chain holds the count stored";
        for (size_t i = cbBuf; i < ab.size(); i++)
            if (ab[i] != 0xEE) {
                ADD_FAILURE() << "written past the buffer at " << i;
                break;
            }
        paRun->push_back(run);
        c = cAsk;
        rc = DosFindNext(hdir, ab.data(), cbBuf, &c);
    }
    EXPECT_EQ(c, 0u);
    DosFindClose(hdir);
    return rc == ERROR_NO_MORE_FILES ? NO_ERROR : rc;
}

/* The bytes an entry with this name takes, and where the next one begins. */
static size_t EntryBytes(const Found &f)
{
    return offsetof(FILEFINDBUF3, achName) + f.sName.size() + 1;
}
static size_t Aligned(size_t cb)
{
    return (cb + alignof(FILEFINDBUF3) - 1) / alignof(FILEFINDBUF3) * alignof(FILEFINDBUF3);
}

/* A search asked for many entries a call hands out the same entries, with
 * the same bits, sizes and dates, as one a call, chained in the buffer, and
 * each run as long as the count and the buffer allow: the next entry would
 * not have fitted after the last.  Names of every length up to the longest
 * a component may have put the entries on every offset. */
TEST_F(FindTest, RunsOfEntriesAsTheCountAndBufferAllow)
{
    const size_t cchLongest = CCHMAXPATHCOMP - 1;
    for (size_t cch : {1ul, 2ul, 3ul, 4ul, 5ul, 7ul, 30ul, 100ul, cchLongest - 1, cchLongest}) {
        m_tree.Write("d/r/" + std::string(cch, 'f'), std::string(cch % 9, 'x'));
        m_tree.Mkdir("d/r/" + std::string(cch, 'D'));
    }
    for (size_t cch = 1; cch <= 6; cch++)
        m_tree.Write("d/s/" + std::string(cch, 's'), "s");
    std::vector<Found> aAllOfR, aAllOfS;
    ASSERT_EQ(FindAll("D:\\r\\*", FILE_DIRECTORY | FILE_HIDDEN, &aAllOfR), NO_ERROR);
    ASSERT_EQ(aAllOfR.size(), 22u);     /* "." and ".." too */
    ASSERT_EQ(FindAll("D:\\s\\*", FILE_NORMAL, &aAllOfS), NO_ERROR);
    ASSERT_EQ(aAllOfS.size(), 6u);

    const ULONG flR = FILE_DIRECTORY | FILE_HIDDEN;
    const ULONG cbLongest = (ULONG)(offsetof(FILEFINDBUF3, achName) + cchLongest + 1);
    const ULONG cbFirstTwo = (ULONG)(Aligned(EntryBytes(aAllOfS[0])) + EntryBytes(aAllOfS[1]));
    struct Case {
        const char *pszPattern;
        ULONG flAttr;
        const std::vector<Found> &aOne;
        ULONG cAsk;
        ULONG cbBuf;
        const char *pszWhy;
    } cases[] = {
        {"D:\\r\\*", flR, aAllOfR, 1, sizeof(FILEFINDBUF3), "one a call, as every caller asked before"},
        {"D:\\r\\*", flR, aAllOfR, 3, 64 * 1024, "the count bounds each run"},
        {"D:\\r\\*", flR, aAllOfR, 1000, 64 * 1024, "the whole search in one run"},
        {"D:\\r\\*", flR, aAllOfR, 1000, 1024, "the buffer bounds each run"},
        {"D:\\r\\*", flR, aAllOfR, 1000, cbLongest, "room for the longest entry alone"},
        {"D:\\s\\*", FILE_NORMAL, aAllOfS, 1000, cbFirstTwo, "exactly the first two entries"},
        {"D:\\s\\*", FILE_NORMAL, aAllOfS, 1000, cbFirstTwo - 1, "a byte short of the first two"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszWhy);
        std::vector<SearchRun> aRun;
        ASSERT_EQ(FindRuns(c.pszPattern, c.flAttr, c.cAsk, c.cbBuf, &aRun), NO_ERROR);
        std::vector<Found> aAll;
        for (size_t i = 0; i < aRun.size(); i++) {
            const SearchRun &run = aRun[i];
            aAll.insert(aAll.end(), run.aFound.begin(), run.aFound.end());
            if (i + 1 == aRun.size() || run.aFound.size() == c.cAsk)
                continue;
            size_t cbNext = Aligned(run.cbUsed) + EntryBytes(aRun[i + 1].aFound[0]);
            EXPECT_GT(cbNext, c.cbBuf) << "run " << i << " of " << run.aFound.size()
                                       << " stopped with room for the next entry";
        }
        EXPECT_EQ(aAll, c.aOne);
        if (c.cbBuf == cbFirstTwo) {
            EXPECT_EQ(aRun[0].aFound.size(), 2u);
        }
    }
}

/* HDIR_CREATE hands out handles of their own: two searches run side by side
 * and a new search on HDIR_SYSTEM does not disturb them. */
TEST_F(FindTest, CreatedHandlesAreIndependent)
{
    for (const char *pszName : {"1", "2", "3"})
        m_tree.Write(std::string("d/h1/") + pszName, "x");
    for (const char *pszName : {"a", "b"})
        m_tree.Write(std::string("d/h2/") + pszName, "x");
    HDIR h1 = HDIR_CREATE, h2 = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG c = 1;
    ASSERT_EQ(DosFindFirst("D:\\h1\\*", &h1, FILE_NORMAL, &buf, sizeof buf, &c, FIL_STANDARD), NO_ERROR);
    EXPECT_STREQ(buf.achName, "1");
    ASSERT_EQ(DosFindFirst("D:\\h2\\*", &h2, FILE_NORMAL, &buf, sizeof buf, &c, FIL_STANDARD), NO_ERROR);
    EXPECT_STREQ(buf.achName, "a");
    EXPECT_NE(h1, h2);
    EXPECT_NE(h1, (HDIR)HDIR_SYSTEM);
    EXPECT_NE(h1, HDIR_CREATE);
    std::vector<Found> sys;
    ASSERT_EQ(FindAll("D:\\h2\\*", FILE_NORMAL, &sys), NO_ERROR);
    ASSERT_EQ(DosFindNext(h1, &buf, sizeof buf, &c), NO_ERROR);
    EXPECT_STREQ(buf.achName, "2");
    ASSERT_EQ(DosFindNext(h2, &buf, sizeof buf, &c), NO_ERROR);
    EXPECT_STREQ(buf.achName, "b");
    ASSERT_EQ(DosFindNext(h1, &buf, sizeof buf, &c), NO_ERROR);
    EXPECT_STREQ(buf.achName, "3");
    EXPECT_EQ(DosFindNext(h2, &buf, sizeof buf, &c), (APIRET)ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(h1), NO_ERROR);
    EXPECT_EQ(DosFindClose(h2), NO_ERROR);
}

/* A new search on HDIR_SYSTEM replaces the one open on it. */
TEST_F(FindTest, SystemHandleIsReplacedByANewSearch)
{
    m_tree.Write("d/s1/one", "x");
    m_tree.Write("d/s1/two", "x");
    m_tree.Write("d/s2/alpha", "x");
    HDIR hdir = HDIR_SYSTEM;
    FILEFINDBUF3 buf;
    ULONG c = 1;
    ASSERT_EQ(DosFindFirst("D:\\s1\\*", &hdir, FILE_NORMAL, &buf, sizeof buf, &c, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(hdir, (HDIR)HDIR_SYSTEM);
    ASSERT_EQ(DosFindFirst("D:\\s2\\*", &hdir, FILE_NORMAL, &buf, sizeof buf, &c, FIL_STANDARD), NO_ERROR);
    EXPECT_STREQ(buf.achName, "alpha");
    EXPECT_EQ(DosFindNext(hdir, &buf, sizeof buf, &c), (APIRET)ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
}

}  // namespace

namespace {

/* Searches whose files go by name: the thread's way of listing put back
 * off after each test, whatever it left. */
class FindByNameTest : public FindTest {
protected:
    void TearDown() override
    {
        KitFindFilesByName(FALSE);
        FindTest::TearDown();
    }
};

/* Below D:\n: a file with user.DOSATTRIB "system, read-only", a read-only
 * file (mode 0444), a hidden-by-name file, a plain one, a hidden system
 * folder, a link to the plain file and one to a file off the drive. */
TEST_F(FindByNameTest, FilesByNameKeepOnlyWhatTheirNamesGive)
{
    m_tree.Write("outside.txt", "off the drive");
    m_tree.Write("d/n/sysro", "12345");
    m_tree.Write("d/n/readonly", "abc");
    m_tree.Write("d/n/.dotfile", "hh");
    m_tree.Write("d/n/plain", "pppp");
    m_tree.Mkdir("d/n/sysdir");
    chmod(P("d/n/readonly").c_str(), 0444);
    ASSERT_EQ(symlink("plain", P("d/n/inlink").c_str()), 0);
    ASSERT_EQ(symlink(P("outside.txt").c_str(), P("d/n/outlink").c_str()), 0);
    if (!SetDosAttrib("d/n/sysro", "0x5"))
        GTEST_SKIP() << "the temporary folder's file system keeps no user.* attributes";
    ASSERT_TRUE(SetDosAttrib("d/n/sysdir", "0x6"));

    const ULONG flEvery = FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM | FILE_READONLY;
    const ULONG flDirs = FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM;
    const struct {
        const char *pszWhy;
        BOOL fByName;
        bool fOtherThread;      /* searched on a thread of its own, where it is off */
        ULONG flAttr;
        std::vector<Found> found;
    } rows[] = {
        {"by name: files keep their name's bits alone, folders stay whole", TRUE, false, flEvery,
         {{".", FILE_DIRECTORY, 0, true},
          {"..", FILE_DIRECTORY, 0, true},
          {".dotfile", FILE_HIDDEN, 0, false},
          {"inlink", FILE_NORMAL, 0, false},
          {"plain", FILE_NORMAL, 0, false},
          {"readonly", FILE_NORMAL, 0, false},
          {"sysdir", FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM, 0, true},
          {"sysro", FILE_NORMAL, 0, false}}},
        {"by name, a mask that leaves system files out: whole", TRUE, false,
         FILE_DIRECTORY | FILE_HIDDEN | FILE_READONLY,
         {{".", FILE_DIRECTORY, 0, true},
          {"..", FILE_DIRECTORY, 0, true},
          {".dotfile", FILE_HIDDEN, 2, true},
          {"inlink", FILE_NORMAL, 4, true},
          {"plain", FILE_NORMAL, 4, true},
          {"readonly", FILE_READONLY, 3, true}}},
        {"by name, a mask that must have read-only: whole", TRUE, false,
         MUST_HAVE_READONLY | FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM,
         {{"readonly", FILE_READONLY, 3, true}, {"sysro", FILE_READONLY | FILE_SYSTEM, 5, true}}},
        {"by name, the walk's folder pass", TRUE, false, MUST_HAVE_DIRECTORY | flDirs,
         {{".", FILE_DIRECTORY, 0, true},
          {"..", FILE_DIRECTORY, 0, true},
          {"sysdir", FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM, 0, true}}},
        {"on here, a search of another thread: whole", TRUE, true, FILE_HIDDEN | FILE_SYSTEM,
         {{".dotfile", FILE_HIDDEN, 2, true},
          {"inlink", FILE_NORMAL, 4, true},
          {"plain", FILE_NORMAL, 4, true},
          {"readonly", FILE_READONLY, 3, true},
          {"sysro", FILE_READONLY | FILE_SYSTEM, 5, true}}},
        {"off again: whole", FALSE, false, FILE_HIDDEN | FILE_SYSTEM,
         {{".dotfile", FILE_HIDDEN, 2, true},
          {"inlink", FILE_NORMAL, 4, true},
          {"plain", FILE_NORMAL, 4, true},
          {"readonly", FILE_READONLY, 3, true},
          {"sysro", FILE_READONLY | FILE_SYSTEM, 5, true}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszWhy);
        KitFindFilesByName(row.fByName);
        std::vector<Found> found;
        APIRET rc;
        if (row.fOtherThread)
            std::thread([&] { rc = FindAll("D:\\n\\*", row.flAttr, &found); }).join();
        else
            rc = FindAll("D:\\n\\*", row.flAttr, &found);
        ASSERT_EQ(rc, NO_ERROR);
        EXPECT_EQ(found, row.found);
    }
    /* The caller learns the way it replaces, to put it back. */
    EXPECT_EQ(KitFindFilesByName(TRUE), FALSE);
    EXPECT_EQ(KitFindFilesByName(FALSE), TRUE);
}

}  // namespace

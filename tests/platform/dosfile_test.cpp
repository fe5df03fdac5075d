/*
 * File handles: DosOpen and KitOpenRead open for reading exactly what
 * CrtFopen "rb" opens (names in any case, folders refused), DosRead hands back the bytes and 0
 * at the end, DosSetFilePtrL moves and reports the place, and what reading
 * does not need is refused.
 */
#include "crt.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dosfile.h"
#include "host_fixture.h"
#include "kitext.h"
#include "open_ways.h"

using karvex_test::ForcedWay;
using karvex_test::HostFixture;
using karvex_test::kOpenWays;

namespace {

// Opens files through the OS/2-style calls, reads them to the end and compares bytes, lengths and
// return codes with what the fixture wrote. The fixture builds a small drive D:, OpenRead gives a
// test its handle and ReadAll drains it from wherever the pointer stands. The tests share these
// default flags and mode, and vary one of the two where a refusal is expected.
const ULONG kOpenFlags = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
const ULONG kOpenMode = OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE;

// Returns DosOpen's code as it is, so a row can expect a failure. On success the action must say
// the file existed, since these flags never create one. The caller then owns the handle and closes
// it.
APIRET OpenRead(const std::string &path, HFILE *phf, ULONG fsMode = kOpenMode)
{
    ULONG ulAction = 0;
    APIRET rc = DosOpen(path.c_str(), phf, &ulAction, 0, FILE_NORMAL, kOpenFlags, fsMode, nullptr);
    if (rc == NO_ERROR) {
        EXPECT_EQ(ulAction, (ULONG)FILE_EXISTED);
    }
    return rc;
}

/* The whole content through the handle, in reads of cbChunk bytes. */
std::string ReadAll(HFILE hf, ULONG cbChunk)
{
    // Reading starts at the current file pointer, not at byte 0, which is what lets the pointer
    // test see just the rest of the file.
    std::string s;
    std::vector<char> buf(cbChunk);
    for (;;) {
        // Preset to a nonzero count, so the loop can end only on a 0 that DosRead itself stored.
        ULONG cb = 99;
        EXPECT_EQ(DosRead(hf, buf.data(), cbChunk, &cb), (APIRET)NO_ERROR);
        if (cb == 0)
            return s;
        s.append(buf.data(), cb);
    }
}

// Gives every test the same drive: a nine-byte binary file, an empty file and a folder, with
// mixed-case names so that lookups in other case have something to match.
class DosFileTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // The length is passed because the data begins with a NUL, which would otherwise end the
        // string at once. The literal is split after \x1a because the hex escape would take in the
        // letters abc.
        m_tree.Write("d/Sub/Data.BIN", std::string("\0\r\n\x1a" "abc\r\n", 9));
        m_tree.Write("d/empty", "");
        m_tree.Mkdir("d/Folder");
        MapDrive('D', "d");
    }
};

}  // namespace

/* Rows from the layer's own rules; each is also opened as a stream and
 * with KitOpenRead, and all must agree, whichever way the layer opens (its
 * fallbacks forced): KitOpenRead's end at the open is the bytes there. */
TEST_F(DosFileTest, OpensWhatAStreamOpens)
{
    // A missing last name is ERROR_FILE_NOT_FOUND, while a missing or non-folder name earlier in
    // the path is ERROR_PATH_NOT_FOUND. In the dot row, x does not exist on the drive, yet x/..
    // must still cancel out.
    struct { const char *pszPath; APIRET rc; const char *pszWhy; } cases[] = {
        {"D:\\Sub\\Data.BIN", NO_ERROR, "as written"},
        {"d:/sub/data.bin", NO_ERROR, "other case, other separators"},
        {"D:\\SUB/./x/../DATA.bin", NO_ERROR, "dot components"},
        {"D:\\empty", NO_ERROR, "empty file"},
        {"D:\\Folder", ERROR_ACCESS_DENIED, "a folder"},
        {"D:\\folder", ERROR_ACCESS_DENIED, "a folder in other case"},
        {"D:\\", ERROR_ACCESS_DENIED, "the root"},
        {"D:\\Sub\\none", ERROR_FILE_NOT_FOUND, "no such file"},
        {"D:\\none\\Data.BIN", ERROR_PATH_NOT_FOUND, "no such folder"},
        {"D:\\Sub\\Data.BIN\\x", ERROR_PATH_NOT_FOUND, "a file used as a folder"},
        {"Q:\\x", ERROR_INVALID_DRIVE, "a drive that is not mapped"},
    };
    for (const auto &way : kOpenWays) {
        ForcedWay forced(way);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(way.pszWhy) + ", " + c.pszPath + ": " + c.pszWhy);
            HFILE hf = 0;
            APIRET rc = OpenRead(c.pszPath, &hf);
            EXPECT_EQ(rc, c.rc);
            FILE *pf = CrtFopen(c.pszPath, "rb");
            // Compared with the code DosOpen really gave, not with the row, so a disagreement
            // between the two ways of opening shows up by itself.
            EXPECT_EQ(pf != nullptr, rc == NO_ERROR);
            std::string sStream;
            char ach[64];
            for (size_t cb; pf != nullptr && (cb = fread(ach, 1, sizeof ach, pf)) > 0;)
                sStream.append(ach, cb);
            if (pf)
                fclose(pf);
            if (rc == NO_ERROR) {
                EXPECT_EQ(ReadAll(hf, 4096), sStream) << "the same bytes both ways";
                EXPECT_EQ(DosClose(hf), (APIRET)NO_ERROR);
            }
            HFILE hfKit = 0;
            // Neither a length in these rows nor the failure value, so KitOpenRead must store the
            // result: 9 for Data.BIN, 0 for the empty file, -1 for a refused open.
            LONGLONG llEnd = 99;
            EXPECT_EQ(KitOpenRead(c.pszPath, kOpenMode, &hfKit, &llEnd), c.rc);
            EXPECT_EQ(llEnd, rc == NO_ERROR ? (LONGLONG)sStream.size() : -1);
            if (rc == NO_ERROR) {
                EXPECT_EQ(DosClose(hfKit), (APIRET)NO_ERROR);
            }
        }
    }
}

TEST_F(DosFileTest, ReadsTheBytesUnchangedToTheEnd)
{
    const std::string expected("\0\r\n\x1a" "abc\r\n", 9);
    // Against nine bytes these sizes give single-byte reads, a short last read (4, 4, 1), one
    // exact fit, and a buffer larger than the file.
    for (ULONG cbChunk : {1u, 4u, 9u, 4096u}) {
        SCOPED_TRACE("reads of " + std::to_string(cbChunk));
        HFILE hf;
        ASSERT_EQ(OpenRead("D:\\Sub\\Data.BIN", &hf, kOpenMode | OPEN_FLAGS_SEQUENTIAL), (APIRET)NO_ERROR);
        EXPECT_EQ(ReadAll(hf, cbChunk), expected);
        ULONG cb = 7;
        char ch;
        EXPECT_EQ(DosRead(hf, &ch, 1, &cb), (APIRET)NO_ERROR);
        EXPECT_EQ(cb, 0u) << "the end stays the end";
        DosClose(hf);
    }
}

TEST_F(DosFileTest, FilePointerMovesFromEachOrigin)
{
    HFILE hf;
    ASSERT_EQ(OpenRead("D:\\Sub\\Data.BIN", &hf), (APIRET)NO_ERROR);
    // All rows use one handle, which each ReadAll leaves at the end. Their origins are the file's
    // beginning or end, so no row depends on the one before: -2 from the end of nine bytes is 7,
    // leaving the final CR LF.
    struct { LONGLONG ib; ULONG method; LONGLONG expect; const char *pszRest; } moves[] = {
        {0, FILE_END, 9, ""},
        {4, FILE_BEGIN, 4, "abc\r\n"},
        {-2, FILE_END, 7, "\r\n"},
        {3, FILE_BEGIN, 3, "\x1a" "abc\r\n"},
    };
    for (const auto &m : moves) {
        SCOPED_TRACE("to " + std::to_string(m.expect));
        LONGLONG ibActual = -1;
        ASSERT_EQ(DosSetFilePtrL(hf, m.ib, m.method, &ibActual), (APIRET)NO_ERROR);
        EXPECT_EQ(ibActual, m.expect);
        EXPECT_EQ(ReadAll(hf, 64), m.pszRest);
    }
    LONGLONG ib = 0;
    // The new place may go unreported. The next move proves this one took effect: 2 from the
    // beginning plus 1 from there is 3.
    EXPECT_EQ(DosSetFilePtrL(hf, 2, FILE_BEGIN, nullptr), (APIRET)NO_ERROR);
    EXPECT_EQ(DosSetFilePtrL(hf, 1, FILE_CURRENT, &ib), (APIRET)NO_ERROR);
    EXPECT_EQ(ib, 3);
    EXPECT_EQ(DosSetFilePtrL(hf, -1, FILE_BEGIN, &ib), (APIRET)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosSetFilePtrL(hf, 0, 7, &ib), (APIRET)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosClose(hf), (APIRET)NO_ERROR);
    EXPECT_EQ(DosClose(hf), (APIRET)ERROR_INVALID_HANDLE);
}

/* A read-only open creates and replaces nothing; write access with an
 * action that fails a new file creates nothing either (ERROR_OPEN_FAILED,
 * as OS/2 gives it), and KitOpenRead takes no write access at all. */
TEST_F(DosFileTest, RefusesWhatReadingDoesNotNeed)
{
    struct { ULONG fsFlags; ULONG fsMode; const char *pszWhy; } cases[] = {
        {OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS, kOpenMode, "create if new"},
        {OPEN_ACTION_REPLACE_IF_EXISTS, kOpenMode, "replace"},
        {OPEN_ACTION_FAIL_IF_EXISTS, kOpenMode, "fail if it exists"},
        {kOpenFlags, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, "write access"},
        {kOpenFlags, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, "read and write access"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszWhy);
        HFILE hf;
        ULONG ulAction;
        // D:\new does not exist. Read-only rows are refused for their flags, whereas write-access
        // rows fail because the action does not allow a new file.
        EXPECT_EQ(DosOpen("D:\\new", &hf, &ulAction, 0, FILE_NORMAL, c.fsFlags, c.fsMode, nullptr),
                  (APIRET)(c.fsMode == kOpenMode ? ERROR_INVALID_PARAMETER : ERROR_OPEN_FAILED));
        EXPECT_FALSE(m_tree.Exists("d/new"));
        LONGLONG llEnd = 0;
        if (c.fsMode != kOpenMode) {
            // Uses a file that exists, so the refusal can come only from the access mode and not
            // from a missing name.
            EXPECT_EQ(KitOpenRead("D:\\Sub\\Data.BIN", c.fsMode, &hf, &llEnd),
                      (APIRET)ERROR_INVALID_PARAMETER);
            EXPECT_EQ(llEnd, -1);
        }
    }
    struct stat st;
    EXPECT_NE(stat(P("d/new").c_str(), &st), 0) << "nothing was created";
}

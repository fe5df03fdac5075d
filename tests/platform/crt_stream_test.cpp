/*
 * C runtime streams on OS/2 paths: text mode stores LF as CR LF and reads CR
 * LF back as LF (wherever the pair falls against the buffers), binary mode
 * passes bytes through, and the usual stdio calls keep working.
 */
#include "crt.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_fixture.h"

#undef st_mtime     /* CRTSTAT's member, not the host's macro */

using karvex_test::HostFixture;
using karvex_test::ReadFile;
using karvex_test::WriteFile;

namespace {

/* What OS/2's text mode reads from raw bytes: each CR LF becomes LF. */
std::string ReferenceTextRead(const std::string &raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        out += raw[i];
    }
    return out;
}

/* Bytes full of CR, LF and CR LF, so that pairs straddle every buffer.
 * Large strings are compared with == : a printed diff of them takes minutes. */
std::string CrLfNoise(size_t cb, unsigned seed)
{
    std::mt19937 rng(seed);
    const char alphabet[] = {'\r', '\n', '\r', 'a', 'b', '\x1a', '\xff'};
    std::string s(cb, ' ');
    for (char &ch : s)
        ch = alphabet[rng() % sizeof alphabet];
    return s;
}

std::string ReadAllFgetc(FILE *pf)
{
    std::string s;
    int ch;
    while ((ch = fgetc(pf)) != EOF)
        s += (char)ch;
    return s;
}

class CrtStreamTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        m_tree.Mkdir("d/Dir");
        MapDrive('D', "d");
    }
};

TEST_F(CrtStreamTest, WriteModes)
{
    const struct {
        const char *pszMode;
        std::string before;     /* the file's content before the open, if any */
        std::string written;
        std::string stored;
    } rows[] = {
        {"w", "", "a\nb\n", "a\r\nb\r\n"},
        {"wt", "", "\n\n", "\r\n\r\n"},
        {"w", "", "x\r\ny\r", "x\r\r\ny\r"},
        {"w", "long old content\r\n", "new\n", "new\r\n"},
        {"wb", "", "a\nb\r\n", "a\nb\r\n"},
        {"a", "old\r\n", "new\n", "old\r\nnew\r\n"},
        {"a", "", "first\n", "first\r\n"},
        {"ab", "old\r\n", "new\n", "old\r\nnew\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.pszMode) + " writing " + testing::PrintToString(row.written));
        if (!row.before.empty())
            m_tree.Write("d/Dir/out.txt", row.before);
        else
            unlink(P("d/Dir/out.txt").c_str());
        FILE *pf = CrtFopen("D:\\Dir\\out.txt", row.pszMode);
        ASSERT_NE(pf, nullptr) << strerror(errno);
        ASSERT_EQ(fwrite(row.written.data(), 1, row.written.size(), pf), row.written.size());
        ASSERT_EQ(fclose(pf), 0);
        EXPECT_EQ(m_tree.Read("d/Dir/out.txt"), row.stored);
    }
}

TEST_F(CrtStreamTest, ReadModes)
{
    const struct {
        const char *pszMode;
        std::string stored;
        std::string read;
    } rows[] = {
        {"r", "a\r\nb\r\n", "a\nb\n"},
        {"r", "a\nb", "a\nb"},
        {"r", "a\rb", "a\rb"},              /* a lone CR stays */
        {"r", "a\r\r\nb", "a\r\nb"},
        {"r", "\r", "\r"},
        {"r", "end\r", "end\r"},
        {"r", "\r\n", "\n"},
        {"r", "\n\r\n\r", "\n\n\r"},
        {"r", "", ""},
        {"rt", "x\r\n", "x\n"},
        {"rb", "a\r\nb\r", "a\r\nb\r"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.pszMode) + " reading " + testing::PrintToString(row.stored));
        m_tree.Write("d/Dir/in.txt", row.stored);
        FILE *pf = CrtFopen("D:\\Dir\\in.txt", row.pszMode);
        ASSERT_NE(pf, nullptr) << strerror(errno);
        EXPECT_EQ(ReadAllFgetc(pf), row.read);
        fclose(pf);
    }
}

/* Large files of CR, LF and CR LF read with fgetc, fgets and fread of odd
 * sizes: a pair split between two reads of the file must still turn into
 * one LF, and a lone CR at a split must stay. */
TEST_F(CrtStreamTest, CrLfAcrossBufferBoundaries)
{
    std::string raw = CrLfNoise(300000, 7);
    /* Pairs exactly at the sizes the layer and stdio read in. */
    for (size_t at : {4095u, 8191u, 65535u, 131071u, 262143u}) {
        raw[at] = '\r';
        raw[at + 1] = '\n';
    }
    raw[196607] = '\r';                 /* a lone CR at a 64 KiB boundary */
    raw[196608] = 'x';
    m_tree.Write("d/noise.txt", raw);
    const std::string expected = ReferenceTextRead(raw);

    FILE *pf = CrtFopen("D:\\noise.txt", "r");
    ASSERT_NE(pf, nullptr);
    EXPECT_TRUE(ReadAllFgetc(pf) == expected) << "fgetc";
    rewind(pf);
    std::string viaFgets;
    char szLine[77];
    while (fgets(szLine, sizeof szLine, pf) != nullptr)
        viaFgets.append(szLine, strlen(szLine));
    EXPECT_TRUE(viaFgets == expected) << "fgets";
    for (size_t cbChunk : {1u, 7u, 8191u, 8192u, 100000u, 1u << 20}) {
        SCOPED_TRACE(cbChunk);
        rewind(pf);
        std::string viaFread;
        std::vector<char> buf(cbChunk);
        size_t cb;
        while ((cb = fread(buf.data(), 1, buf.size(), pf)) > 0)
            viaFread.append(buf.data(), cb);
        EXPECT_TRUE(viaFread == expected) << "fread";
    }
    fclose(pf);

    /* Unbuffered, stdio asks for one byte at a time. */
    pf = CrtFopen("D:\\noise.txt", "r");
    ASSERT_NE(pf, nullptr);
    setvbuf(pf, nullptr, _IONBF, 0);
    EXPECT_TRUE(ReadAllFgetc(pf) == expected) << "unbuffered";
    fclose(pf);
}

/* Whatever bytes a program writes in text mode, it reads the same back. */
TEST_F(CrtStreamTest, TextRoundTripIsIdentity)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::string data = CrLfNoise(100000 + seed * 777, seed);
        FILE *pf = CrtFopen("D:\\rt.txt", "w");
        ASSERT_NE(pf, nullptr);
        ASSERT_EQ(fwrite(data.data(), 1, data.size(), pf), data.size());
        ASSERT_EQ(fclose(pf), 0);
        pf = CrtFopen("D:\\rt.txt", "r");
        ASSERT_NE(pf, nullptr);
        EXPECT_TRUE(ReadAllFgetc(pf) == data);
        fclose(pf);
    }
}

TEST_F(CrtStreamTest, BinaryReadIsByteForByte)
{
    std::string raw = CrLfNoise(1u << 20, 11);
    m_tree.Write("d/big.bin", raw);
    FILE *pf = CrtFopen("d:/BIG.BIN", "rb");
    ASSERT_NE(pf, nullptr);
    EXPECT_TRUE(ReadAllFgetc(pf) == raw);
    rewind(pf);
    std::string viaFread(raw.size(), '\0');
    EXPECT_EQ(fread(viaFread.data(), 1, viaFread.size(), pf), raw.size());
    EXPECT_TRUE(viaFread == raw);
    EXPECT_EQ(fgetc(pf), EOF);
    fclose(pf);
}

/* ftell and fseek agree with what the program read, in spite of the pairs. */
TEST_F(CrtStreamTest, TellSeekAndRewindInTextMode)
{
    std::string raw;
    for (int i = 0; i < 3000; i++)
        raw += "line " + std::to_string(i) + "\r\n";
    m_tree.Write("d/lines.txt", raw);
    const std::string text = ReferenceTextRead(raw);
    FILE *pf = CrtFopen("D:\\lines.txt", "r");
    ASSERT_NE(pf, nullptr);
    char szLine[64];
    for (int i = 0; i < 1234; i++)
        ASSERT_NE(fgets(szLine, sizeof szLine, pf), nullptr);
    long lPos = ftell(pf);
    std::string restA = ReadAllFgetc(pf);
    EXPECT_EQ(text.substr((size_t)lPos), restA);
    ASSERT_EQ(fseek(pf, lPos, SEEK_SET), 0);
    EXPECT_EQ(ReadAllFgetc(pf), restA);
    rewind(pf);
    ASSERT_NE(fgets(szLine, sizeof szLine, pf), nullptr);
    EXPECT_STREQ(szLine, "line 0\n");
    ASSERT_EQ(fseek(pf, -8, SEEK_END), 0);
    EXPECT_EQ(ReadAllFgetc(pf), text.substr(text.size() - 8));
    fclose(pf);
}

TEST_F(CrtStreamTest, UpdateModes)
{
    /* w+: written in text mode, read back the same after rewind. */
    FILE *pf = CrtFopen("D:\\upd.txt", "w+");
    ASSERT_NE(pf, nullptr);
    fprintf(pf, "alpha\nbeta\n");
    rewind(pf);
    EXPECT_EQ(ReadAllFgetc(pf), "alpha\nbeta\n");
    fclose(pf);
    EXPECT_EQ(m_tree.Read("d/upd.txt"), "alpha\r\nbeta\r\n");

    /* r+: overwrite the second line where reading stopped. */
    m_tree.Write("d/upd.txt", "one\r\ntwo\r\nsix\r\n");
    pf = CrtFopen("D:\\upd.txt", "r+");
    ASSERT_NE(pf, nullptr);
    char szLine[16];
    ASSERT_NE(fgets(szLine, sizeof szLine, pf), nullptr);
    ASSERT_EQ(fseek(pf, 0, SEEK_CUR), 0);
    fputs("TWO\n", pf);
    ASSERT_EQ(fseek(pf, 0, SEEK_CUR), 0);
    ASSERT_NE(fgets(szLine, sizeof szLine, pf), nullptr);
    EXPECT_STREQ(szLine, "six\n");
    fclose(pf);
    EXPECT_EQ(m_tree.Read("d/upd.txt"), "one\r\nTWO\r\nsix\r\n");
}

TEST_F(CrtStreamTest, FlushShowsBytesWhileOpen)
{
    FILE *pf = CrtFopen("D:\\Dir\\log.txt", "w");
    ASSERT_NE(pf, nullptr);
    fprintf(pf, "%s\n", "record");
    ASSERT_EQ(fflush(pf), 0);
    EXPECT_EQ(m_tree.Read("d/Dir/log.txt"), "record\r\n");
    fputs("[END]\n", pf);
    fclose(pf);
    EXPECT_EQ(m_tree.Read("d/Dir/log.txt"), "record\r\n[END]\r\n");
}

TEST_F(CrtStreamTest, PathsResolveWithoutRegardToCase)
{
    m_tree.Write("d/Dir/File.TXT", "content\r\n");
    FILE *pf = CrtFopen("D:\\DIR\\file.txt", "r");
    ASSERT_NE(pf, nullptr);
    EXPECT_EQ(ReadAllFgetc(pf), "content\n");
    fclose(pf);
    pf = CrtFopen("d:/dir/New.TXT", "w");
    ASSERT_NE(pf, nullptr);
    fclose(pf);
    EXPECT_TRUE(m_tree.Exists("d/Dir/New.TXT"));
}

TEST_F(CrtStreamTest, OpenFailures)
{
    const struct {
        std::string path;
        const char *pszMode;
        int iErrno;
    } rows[] = {
        {"D:\\missing.txt", "r", ENOENT},
        {"D:\\nodir\\new.txt", "w", ENOENT},
        {"Q:\\x.txt", "r", ENOENT},
        {"D:\\" + std::string(CCHMAXPATH, 'n'), "w", ENAMETOOLONG},
        {"D:\\Dir", "r", EISDIR},
        {"D:\\x.txt", "q", EINVAL},
        {"D:\\x.txt", "rw", EINVAL},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path.substr(0, 40) + " " + row.pszMode);
        errno = 0;
        FILE *pf = CrtFopen(row.path.c_str(), row.pszMode);
        EXPECT_EQ(pf, nullptr);
        EXPECT_EQ(errno, row.iErrno);
        if (pf)
            fclose(pf);
    }
}

/* A read opens files only: a pipe with no writer would block the open for
 * ever, and the kit reads whatever names an outside list gives it. */
TEST_F(CrtStreamTest, ReadOnlyOpensRefuseWhatIsNotAFile)
{
    ASSERT_EQ(mkfifo(P("d/pipe").c_str(), 0644), 0);
    for (const char *pszMode : {"r", "rb"}) {
        SCOPED_TRACE(pszMode);
        errno = 0;
        FILE *pf = CrtFopen("D:\\pipe", pszMode);
        EXPECT_EQ(pf, nullptr);
        EXPECT_EQ(errno, EACCES);
        if (pf)
            fclose(pf);
    }
    /* A file still opens, and reads as it did. */
    m_tree.Write("d/file", "abc");
    FILE *pf = CrtFopen("D:\\file", "rb");
    ASSERT_NE(pf, nullptr);
    EXPECT_EQ(ReadAllFgetc(pf), "abc");
    fclose(pf);
}

TEST_F(CrtStreamTest, StatOnOs2Paths)
{
    m_tree.Write("d/Dir/five", "12345");
    CRTSTAT st;
    ASSERT_EQ(CrtStat("D:\\dir\\FIVE", &st), 0);
    EXPECT_EQ(st.st_mode & CRT_S_IFMT, (ULONG)CRT_S_IFREG);
    EXPECT_EQ(st.st_size, 5);
    struct stat hst;
    ASSERT_EQ(stat(P("d/Dir/five").c_str(), &hst), 0);
    EXPECT_EQ(st.st_mtime, (LONGLONG)hst.st_mtim.tv_sec);
    ASSERT_EQ(CrtStat("D:\\Dir\\", &st), 0);
    EXPECT_EQ(st.st_mode & CRT_S_IFMT, (ULONG)CRT_S_IFDIR);
    EXPECT_EQ(CrtStat("D:\\Dir\\none", &st), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(CrtStat("Q:\\", &st), -1);
}

}  // namespace

/*
 * CRC-32: the table, every kernel against a bit-at-a-time reference, the
 * check values of the standard, the join of two pieces' CRCs, and
 * Crc32Stream on real files.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support.h"

#include "crc32.h"
#include "crc32_kernels.h"
#include "crc32_model.h"

namespace {

/* The definition itself, one bit at a time: no table, nothing shared with
 * the code under test but the polynomial (which the check values pin). */
ULONG RefUpdate(ULONG ulCrc, const UCHAR *pb, size_t cb)
{
    ULONG reg = ~ulCrc;
    for (size_t i = 0; i < cb; i++) {
        reg ^= pb[i];
        for (int k = 0; k < 8; k++)
            reg = (reg & 1) ? (reg >> 1) ^ CRC32_POLY_REFLECTED : reg >> 1;
    }
    return ~reg;
}

/* One way of computing Crc32Update(crc, p, n). */
struct KernelCase {
    std::string name;
    bool available;
    CRC32KERNEL kernel;                 /* forced through the public interface */
    PFNCRC32KERNEL pfnRaw;              /* or called raw (the 512-bit model) */
};

std::vector<KernelCase> AllKernels()
{
    std::vector<KernelCase> cases;
    for (int k = 0; k < CRC32_KERNEL_COUNT; k++) {
        CRC32KERNEL kernel = (CRC32KERNEL)k;
        cases.push_back({Crc32KernelName(kernel), Crc32KernelAvailable(kernel) != 0, kernel, nullptr});
    }
    /* The wide kernels' schedules on 128-bit registers: they run here even
     * when the wide instructions do not. */
    cases.push_back({"model-4x256", Crc32HavePclmul() != 0, CRC32_KERNEL_COUNT, Crc32KernelModel256});
    cases.push_back({"model-4x512", Crc32HavePclmul() != 0, CRC32_KERNEL_COUNT, Crc32KernelModel512});
    return cases;
}

ULONG KernelRun(const KernelCase &kc, ULONG ulCrc, const void *pv, size_t cb)
{
    if (kc.pfnRaw)
        return ~kc.pfnRaw(~ulCrc, (const UCHAR *)pv, cb);
    return Crc32Update(ulCrc, pv, cb);
}

/* Forces the case's kernel for the life of the object. */
struct ForcedKernel {
    explicit ForcedKernel(const KernelCase &kc)
    {
        if (!kc.pfnRaw) {
            EXPECT_TRUE(Crc32ForceKernel(kc.kernel)) << kc.name;
        }
    }
    ~ForcedKernel() { Crc32ForceKernel(CRC32_KERNEL_COUNT); }
};

std::vector<UCHAR> RandomBytes(size_t cb, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<UCHAR> v(cb);
    for (UCHAR &b : v)
        b = (UCHAR)gen();
    return v;
}

TEST(Crc32Table, BuildTablesFillsTheReflectedTable)
{
    Crc32BuildTables();
    for (ULONG n = 0; n < 256; n++) {
        UCHAR b = (UCHAR)n;
        /* Entry n is the register after byte n from a zero register. */
        ULONG expected = ~RefUpdate(~0u, &b, 1);
        ASSERT_EQ(aulCrcTable[n], expected) << "entry " << n;
    }
    EXPECT_EQ(aulCrcTable[1], 0x77073096u);
    EXPECT_EQ(aulCrcTable[255], 0x2D02EF8Du);
}

/* Known answers of CRC-32/ISO-HDLC. */
TEST(Crc32Kernels, CheckValues)
{
    static const struct {
        const char *psz;
        ULONG ulCrc;
    } aCases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},                                     /* the standard's check value */
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const KernelCase &kc : AllKernels()) {
        if (!kc.available)
            continue;
        SCOPED_TRACE(kc.name);
        ForcedKernel force(kc);
        for (const auto &c : aCases) {
            SCOPED_TRACE(c.psz);
            EXPECT_EQ(KernelRun(kc, 0, c.psz, strlen(c.psz)), c.ulCrc);
        }
        /* 4 KiB of zeros and of 0xFF bytes, against the reference. */
        std::vector<UCHAR> zeros(4096, 0), ones(4096, 0xFF);
        EXPECT_EQ(KernelRun(kc, 0, zeros.data(), zeros.size()), RefUpdate(0, zeros.data(), zeros.size()));
        EXPECT_EQ(KernelRun(kc, 0, ones.data(), ones.size()), RefUpdate(0, ones.data(), ones.size()));
    }
}

/* Every length from 0 to 4096 at every start offset 0..63: the folding
 * kernels change strategy at 16, 64 and 256 bytes and leave a tail of any
 * length, so each combination of head and tail is met. */
TEST(Crc32Kernels, EveryLengthAndAlignmentMatchesReference)
{
    const size_t cbMax = 4096;
    std::vector<UCHAR> data = RandomBytes(cbMax + 64, 1);
    for (const KernelCase &kc : AllKernels()) {
        if (!kc.available)
            continue;
        SCOPED_TRACE(kc.name);
        ForcedKernel force(kc);
        /* The bytewise loop is the slowest; every length still, fewer offsets. */
        size_t step = kc.kernel == CRC32_KERNEL_BYTEWISE ? 13 : 1;
        for (size_t off = 0; off < 64; off += step) {
            const UCHAR *p = data.data() + off;
            ULONG ref = 0;
            int cFailures = 0;
            for (size_t cb = 0; cb <= cbMax; cb++) {
                if (cb > 0)
                    ref = RefUpdate(ref, p + cb - 1, 1);
                ULONG got = KernelRun(kc, 0, p, cb);
                if (got != ref) {
                    ADD_FAILURE() << "offset " << off << " length " << cb << std::hex
                                  << ": got 0x" << got << ", want 0x" << ref;
                    if (++cFailures > 5)
                        return;
                }
            }
        }
    }
}

/* A long input through each kernel in pieces split at random points gives
 * the CRC of the whole; the initial register of every piece is the CRC so far. */
TEST(Crc32Kernels, RandomSplitsMatchWhole)
{
    std::vector<UCHAR> data = RandomBytes((1u << 20) + 77, 2);
    const ULONG whole = RefUpdate(0, data.data(), data.size());
    std::mt19937 gen(3);
    for (const KernelCase &kc : AllKernels()) {
        if (!kc.available)
            continue;
        SCOPED_TRACE(kc.name);
        ForcedKernel force(kc);
        EXPECT_EQ(KernelRun(kc, 0, data.data(), data.size()), whole);
        for (int round = 0; round < 20; round++) {
            SCOPED_TRACE("round " + std::to_string(round));
            ULONG crc = 0;
            size_t pos = 0;
            while (pos < data.size()) {
                /* Pieces from 0 bytes to a few KiB, a long one now and then. */
                size_t cb = gen() % 8 == 0 ? gen() % 200000 : gen() % 3000;
                cb = std::min(cb, data.size() - pos);
                crc = KernelRun(kc, crc, data.data() + pos, cb);
                pos += cb;
            }
            ASSERT_EQ(crc, whole);
        }
    }
}

/* Buffers that end exactly where an inaccessible page begins, and begin
 * right after one: a kernel that reads one byte too far faults. */
TEST(Crc32Kernels, NoReadBeyondTheBuffer)
{
    const size_t cbPage = (size_t)sysconf(_SC_PAGESIZE);
    const size_t cbData = 2 * cbPage;
    UCHAR *pMap = (UCHAR *)mmap(nullptr, cbData + 2 * cbPage, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pMap, MAP_FAILED);
    UCHAR *pData = pMap + cbPage;
    ASSERT_EQ(mprotect(pMap, cbPage, PROT_NONE), 0);
    ASSERT_EQ(mprotect(pData + cbData, cbPage, PROT_NONE), 0);
    std::vector<UCHAR> fill = RandomBytes(cbData, 4);
    memcpy(pData, fill.data(), cbData);

    for (const KernelCase &kc : AllKernels()) {
        if (!kc.available)
            continue;
        SCOPED_TRACE(kc.name);
        ForcedKernel force(kc);
        for (size_t cb = 0; cb <= cbData; cb += (cb < 1024 ? 1 : 61)) {
            const UCHAR *pEnd = pData + cbData - cb;
            ASSERT_EQ(KernelRun(kc, 0, pEnd, cb), RefUpdate(0, pEnd, cb)) << "ending at the page, length " << cb;
            ASSERT_EQ(KernelRun(kc, 0, pData, cb), RefUpdate(0, pData, cb)) << "starting at the page, length " << cb;
        }
    }
    munmap(pMap, cbData + 2 * cbPage);
}

TEST(Crc32Kernels, ForcingAndChoice)
{
    Crc32BuildTables();
    CRC32KERNEL best = Crc32ActiveKernel();
    EXPECT_TRUE(Crc32KernelAvailable(best));
    /* The automatic choice is the most capable kernel the CPU runs. */
    for (int k = best + 1; k < CRC32_KERNEL_COUNT; k++)
        EXPECT_FALSE(Crc32KernelAvailable((CRC32KERNEL)k)) << Crc32KernelName((CRC32KERNEL)k);

    ASSERT_TRUE(Crc32ForceKernel(CRC32_KERNEL_BYTEWISE));
    EXPECT_EQ(Crc32ActiveKernel(), CRC32_KERNEL_BYTEWISE);
    for (int k = 0; k < CRC32_KERNEL_COUNT; k++) {
        if (Crc32KernelAvailable((CRC32KERNEL)k))
            continue;
        /* Refused, and the kernel in use stays. */
        EXPECT_FALSE(Crc32ForceKernel((CRC32KERNEL)k));
        EXPECT_EQ(Crc32ActiveKernel(), CRC32_KERNEL_BYTEWISE);
    }
    EXPECT_TRUE(Crc32ForceKernel(CRC32_KERNEL_COUNT));
    EXPECT_EQ(Crc32ActiveKernel(), best);
    EXPECT_STREQ(Crc32KernelName(CRC32_KERNEL_COUNT), "?");
}

/* The wide kernels where this CPU has them; elsewhere their models above
 * stand in. */
TEST(Crc32Kernels, WideKernelsOnThisCpu)
{
    static const CRC32KERNEL aWide[] = {CRC32_KERNEL_VPCLMUL256, CRC32_KERNEL_VPCLMUL};
    std::vector<UCHAR> data = RandomBytes(100000, 5);
    int cRun = 0;
    for (CRC32KERNEL kernel : aWide) {
        if (!Crc32ForceKernel(kernel))
            continue;
        SCOPED_TRACE(Crc32KernelName(kernel));
        cRun++;
        for (size_t cb : {0, 127, 128, 255, 256, 1000, 4096, 100000})
            EXPECT_EQ(Crc32Update(0, data.data(), cb), RefUpdate(0, data.data(), cb)) << "length " << cb;
    }
    Crc32ForceKernel(CRC32_KERNEL_COUNT);
    if (cRun == 0)
        GTEST_SKIP() << "this CPU has no VPCLMULQDQ; the wide schedules are covered by their models";
}

/* Known answers and random split points, empty parts included. */
TEST(Crc32Combine, JoinsPiecesToTheWholeCrc)
{
    static const struct {
        const char *pszA, *pszB;
    } aCases[] = {
        {"1234", "56789"}, {"", "123456789"}, {"123456789", ""}, {"", ""},
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE(std::string(c.pszA) + "|" + c.pszB);
        std::string whole = std::string(c.pszA) + c.pszB;
        EXPECT_EQ(Crc32Combine(Crc32Update(0, c.pszA, strlen(c.pszA)),
                               Crc32Update(0, c.pszB, strlen(c.pszB)), strlen(c.pszB)),
                  RefUpdate(0, (const UCHAR *)whole.data(), whole.size()));
    }

    std::vector<UCHAR> data = RandomBytes(1 << 20, 8);
    const ULONG whole = RefUpdate(0, data.data(), data.size());
    std::mt19937 gen(11);
    for (int i = 0; i < 50; i++) {
        size_t cut = gen() % (data.size() + 1);
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_EQ(Crc32Combine(Crc32Update(0, data.data(), cut),
                               Crc32Update(0, data.data() + cut, data.size() - cut),
                               data.size() - cut),
                  whole);
    }
}

/* ---- Crc32Stream on files ------------------------------------------------ */

class Crc32StreamTest : public ::testing::Test {
protected:
    karvex_test::TempTree tree;

    FILE *OpenWith(const std::string &content)
    {
        tree.Write("f.bin", content);
        FILE *pf = fopen(tree.Path("f.bin").c_str(), "rb");
        EXPECT_NE(pf, nullptr);
        return pf;
    }
};

TEST_F(Crc32StreamTest, WholeContentWhateverThePositionOrState)
{
    Crc32BuildTables();
    const std::string nine = "123456789";
    static const struct {
        const char *pszWhat;
        int iPrepare;   /* 0 fresh, 1 at end, 2 mid-way, 3 error state, 4 end-of-file flag */
    } aCases[] = {
        {"fresh", 0}, {"at its end", 1}, {"part-way", 2}, {"in error state", 3}, {"end-of-file flag set", 4},
    };
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        FILE *pf = OpenWith(nine);
        ASSERT_NE(pf, nullptr);
        switch (c.iPrepare) {
        case 1: fseek(pf, 0, SEEK_END); break;
        case 2: fgetc(pf); fgetc(pf); break;
        case 3:
            /* Writing to a stream opened for reading sets its error indicator. */
            fputc('x', pf);
            ASSERT_TRUE(ferror(pf));
            break;
        case 4:
            while (fgetc(pf) != EOF) {
            }
            ASSERT_TRUE(feof(pf));
            break;
        }
        EXPECT_EQ(Crc32Stream(pf), 0xCBF43926u);
        /* Left at end of file, open, state cleared but for the end. */
        EXPECT_TRUE(feof(pf));
        EXPECT_FALSE(ferror(pf));
        EXPECT_EQ(ftell(pf), 9);
        EXPECT_EQ(fgetc(pf), EOF);
        fclose(pf);
    }
}

TEST_F(Crc32StreamTest, SizesAroundTheReadBlock)
{
    Crc32BuildTables();
    const size_t cbBlock = 256 * 1024;   /* Crc32Stream's block */
    static const size_t aSizes[] = {0, 1, 15, 16, 4095, 4096, 256 * 1024 - 1, 256 * 1024,
                                    256 * 1024 + 1, 3 * 256 * 1024, 3 * 256 * 1024 + 17};
    std::vector<UCHAR> data = RandomBytes(3 * cbBlock + 17, 6);
    for (size_t cb : aSizes) {
        SCOPED_TRACE("size " + std::to_string(cb));
        FILE *pf = OpenWith(std::string((const char *)data.data(), cb));
        ASSERT_NE(pf, nullptr);
        EXPECT_EQ(Crc32Stream(pf), RefUpdate(0, data.data(), cb));
        EXPECT_TRUE(feof(pf));
        EXPECT_EQ((size_t)ftell(pf), cb);
        fclose(pf);
    }
}

TEST_F(Crc32StreamTest, SameValueEveryKernel)
{
    std::vector<UCHAR> data = RandomBytes(700001, 7);
    FILE *pf = OpenWith(std::string((const char *)data.data(), data.size()));
    ASSERT_NE(pf, nullptr);
    const ULONG want = RefUpdate(0, data.data(), data.size());
    for (int k = 0; k < CRC32_KERNEL_COUNT; k++) {
        if (!Crc32ForceKernel((CRC32KERNEL)k))
            continue;
        SCOPED_TRACE(Crc32KernelName((CRC32KERNEL)k));
        EXPECT_EQ(Crc32Stream(pf), want);
    }
    Crc32ForceKernel(CRC32_KERNEL_COUNT);
    fclose(pf);
}

}  // namespace

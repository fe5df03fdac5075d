/*
 * crc32_clmul.cpp - CRC-32 by carry-less multiplication: PCLMULQDQ on
 * 128-bit registers, VPCLMULQDQ on 256-bit (AVX2) and 512-bit (AVX-512)
 * ones (x86-64 only).
 *
 * Why folding works.  Over GF(2) the message is a polynomial M(x), and the
 * CRC register after it (started at 0) is M(x) * x^32 mod P(x).  Reduction
 * mod P is linear, so the message can be rewritten piece by piece by
 * anything congruent to it.  Take a 128-bit block A = H x^64 + L (H, L of 64
 * bits) with another block B exactly D bits later.  A contributes
 * A x^(n + D) and B contributes B x^n, and
 *
 *     A x^D  =  H x^(64+D) + L x^D  ==  H (x^(64+D) mod P) + L (x^D mod P),
 *
 * two 64-by-32-bit carry-less products of at most 95 bits.  XORed onto B
 * they replace A and B by one 128-bit block at B's place: the whole message
 * "folds" onto its last 128 bits with no reduction inside the loop.  Blocks
 * of different accumulators fold independently, which keeps the multiplier
 * busy: four 128-bit accumulators fold D = 512 bits ahead, four 256-bit
 * ones D = 1024, four 512-bit ones D = 2048, every 128-bit lane of a wide
 * register being a block of its own.  The tail of fewer than 16 bytes goes
 * to the table kernel.
 *
 * Bit order.  The CRC is reflected: bit 0 of the first byte is the highest
 * power.  Call a register "anchored at a" when its bit i holds the
 * coefficient of x^(a-i).  A 16-byte block loaded little-endian is anchored
 * at 127; its low 64 bits hold H and its high 64 bits L.  A carry-less
 * product of registers anchored at a and b is anchored at a + b.  Every
 * constant here is a 33-bit value anchored at 32 (bit 32-k holds x^k), so
 *   - the low half times K, read back at anchor 127, is H x^64 K x^-32,
 *     which needs K = x^(D+32) mod P;
 *   - the high half times K (anchor 63 + 32 = 95), read at 127, is
 *     L K x^32, which needs K = x^(D-32) mod P.
 *
 * Final reduction of the last block X = H x^64 + L to the register
 * X x^32 mod P, all products anchored as above:
 *   1. T = H (x^96 mod P) + L x^32, below x^96: the product is anchored at
 *      95 and L x^32 is just X shifted down by 64 bits.
 *   2. U = T1 (x^64 mod P) + T0 with T = T1 x^64 + T0, below x^64: T1 is
 *      T's low 32 bits, T0 is T shifted down by 32 bits, both at anchor 63.
 *   3. Barrett: with mu = x^64 div P, the quotient of U by P is
 *      q = (U1 mu) div x^32, U1 = U div x^32 (U's low 32 bits), exactly, as
 *      U is below x^64.  U + q P is then below x^32: bits 32..63 of the
 *      register U ^ q P are the CRC register.
 *
 * All constants are computed by the compiler (here and in crc32_clmul.h)
 * from CRC32_POLY_REFLECTED, as x^e mod P by repeated multiplication by x;
 * none is typed in.  The wide schedules' models on 128-bit registers, which
 * run them on any CPU with PCLMULQDQ, are the tests' own.
 */
#include "crc32_clmul.h"

#if CRC32_HAVE_CLMUL

/*
 * BarrettMu - x^64 div P in normal order (33 bits), by long division.
 */
static constexpr ULONGLONG BarrettMu(void)
{
    const ULONGLONG ullP = (1ull << 32) | ulPolyNormal;
    ULONGLONG r = 1ull << 32;       /* the dividend's top 33 bits */
    ULONGLONG q = 0;

    for (int i = 32; i >= 0; i--) {
        if (r & (1ull << 32)) {
            q |= 1ull << i;
            r ^= ullP;
        }
        r <<= 1;
    }
    return q;
}

static constexpr CLMULCONST cFold128 = FoldConst(1, 128);
/* Step 1 and 2 of the final reduction: x^96 mod P, x^64 mod P. */
static constexpr CLMULCONST cReduce = {{Anchor32(XPowModP(96)), Anchor32(XPowModP(64))}};
/* Step 3: mu and P itself. */
static constexpr CLMULCONST cBarrett = {{Anchor32(BarrettMu()),
                                         Anchor32((1ull << 32) | ulPolyNormal)}};

static_assert(Anchor32((1ull << 32) | ulPolyNormal) ==
                  ((ULONGLONG)CRC32_POLY_REFLECTED << 1 | 1),
              "the constants' order is the reflected order moved up one bit");

/*
 * Crc32FoldFinish - folds the remaining whole 16-byte blocks of pb[0..cb)
 * onto X, reduces X to the raw register (steps 1 to 3 above) and hands the
 * last cb % 16 bytes to the table kernel.
 */
TARGET_PCLMUL ULONG Crc32FoldFinish(__m128i x, const UCHAR *pb, size_t cb)
{
    const __m128i k = _mm_load_si128((const __m128i *)cFold128.aull);
    const __m128i kReduce = _mm_load_si128((const __m128i *)cReduce.aull);
    const __m128i kBarrett = _mm_load_si128((const __m128i *)cBarrett.aull);
    const __m128i mLow32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i t, u, q;

    while (cb >= 16) {
        x = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00),
                                        _mm_clmulepi64_si128(x, k, 0x11)),
                          _mm_loadu_si128((const __m128i *)pb));
        pb += 16;
        cb -= 16;
    }

    t = _mm_xor_si128(_mm_clmulepi64_si128(x, kReduce, 0x00), _mm_srli_si128(x, 8));
    u = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(t, mLow32), kReduce, 0x10),
                      _mm_srli_si128(t, 4));
    q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(u, mLow32), kBarrett, 0x00), mLow32);
    u = _mm_xor_si128(u, _mm_clmulepi64_si128(q, kBarrett, 0x10));

    return Crc32KernelSlice16((ULONG)_mm_extract_epi32(u, 1), pb, cb);
}

/* ---- 128-bit registers, one lane ---------------------------------------- */
namespace fold128 {

#define FOLD_TARGET TARGET_PCLMUL
#define FOLD_LANES  1
typedef __m128i VEC;

FOLD_TARGET static inline VEC VLoad(const void *p)
{
    return _mm_loadu_si128((const __m128i *)p);
}

FOLD_TARGET static inline VEC VXor(VEC a, VEC b)
{
    return _mm_xor_si128(a, b);
}

FOLD_TARGET static inline VEC VFromReg(ULONG ul)
{
    return _mm_cvtsi32_si128((int)ul);
}

FOLD_TARGET static inline VEC VFold(VEC v, VEC k, VEC d)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(v, k, 0x00),
                                       _mm_clmulepi64_si128(v, k, 0x11)), d);
}

FOLD_TARGET static inline __m128i VCollapse(VEC v, VEC)
{
    return v;
}

#include "crc32_fold.h"

#undef FOLD_TARGET
#undef FOLD_LANES
}  // namespace fold128

/* ---- 256-bit registers, two lanes -------------------------------------- */
namespace fold256 {

#define FOLD_TARGET TARGET_VPCLMUL256
#define FOLD_LANES  2
typedef __m256i VEC;

FOLD_TARGET static inline VEC VLoad(const void *p)
{
    return _mm256_loadu_si256((const __m256i *)p);
}

FOLD_TARGET static inline VEC VXor(VEC a, VEC b)
{
    return _mm256_xor_si256(a, b);
}

FOLD_TARGET static inline VEC VFromReg(ULONG ul)
{
    return _mm256_zextsi128_si256(_mm_cvtsi32_si128((int)ul));
}

FOLD_TARGET static inline VEC VFold(VEC v, VEC k, VEC d)
{
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(v, k, 0x00),
                                             _mm256_clmulepi64_epi128(v, k, 0x11)), d);
}

FOLD_TARGET static inline __m128i VCollapse(VEC v, VEC k)
{
    VEC t = _mm256_xor_si256(_mm256_clmulepi64_epi128(v, k, 0x00),
                             _mm256_clmulepi64_epi128(v, k, 0x11));
    return _mm_xor_si128(_mm256_extracti128_si256(v, 1), _mm256_extracti128_si256(t, 0));
}

#include "crc32_fold.h"

#undef FOLD_TARGET
#undef FOLD_LANES
}  // namespace fold256

/* ---- 512-bit registers, four lanes ------------------------------------- */
namespace fold512 {

#define FOLD_TARGET TARGET_VPCLMUL
#define FOLD_LANES  4
typedef __m512i VEC;

FOLD_TARGET static inline VEC VLoad(const void *p)
{
    return _mm512_loadu_si512(p);
}

FOLD_TARGET static inline VEC VXor(VEC a, VEC b)
{
    return _mm512_xor_si512(a, b);
}

FOLD_TARGET static inline VEC VFromReg(ULONG ul)
{
    return _mm512_zextsi128_si512(_mm_cvtsi32_si128((int)ul));
}

FOLD_TARGET static inline VEC VFold(VEC v, VEC k, VEC d)
{
    /* 0x96: the XOR of all three operands. */
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(v, k, 0x00),
                                     _mm512_clmulepi64_epi128(v, k, 0x11), d, 0x96);
}

FOLD_TARGET static inline __m128i VCollapse(VEC v, VEC k)
{
    /* Lanes 0..2 folded; lane 3 of k is 0, so lane 3 of t is 0 and v's own
     * lane 3 is added instead. */
    VEC t = _mm512_xor_si512(_mm512_clmulepi64_epi128(v, k, 0x00),
                             _mm512_clmulepi64_epi128(v, k, 0x11));
    __m128i x = _mm512_maskz_extracti32x4_epi32(0xF, v, 3);
    x = _mm_xor_si128(x, _mm512_maskz_extracti32x4_epi32(0xF, t, 0));
    x = _mm_xor_si128(x, _mm512_maskz_extracti32x4_epi32(0xF, t, 1));
    x = _mm_xor_si128(x, _mm512_maskz_extracti32x4_epi32(0xF, t, 2));
    return x;
}

#include "crc32_fold.h"

#undef FOLD_TARGET
#undef FOLD_LANES
}  // namespace fold512

/*
 * Crc32HavePclmul, Crc32HaveVpclmul256, Crc32HaveVpclmul - 1 when the CPU
 * (and, for the wide registers, the operating system's saved state)
 * supports the kernel.
 */
int Crc32HavePclmul(void)
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

int Crc32HaveVpclmul256(void)
{
    return Crc32HavePclmul() && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("vpclmulqdq");
}

int Crc32HaveVpclmul(void)
{
    return Crc32HaveVpclmul256() && __builtin_cpu_supports("avx512f");
}

/*
 * Crc32KernelPclmul - four 128-bit accumulators; under 64 bytes, slicing
 * by 16.
 */
ULONG Crc32KernelPclmul(ULONG ulReg, const UCHAR *pb, size_t cb)
{
    if (cb < PCLMUL_MIN_BYTES)
        return Crc32KernelSlice16(ulReg, pb, cb);
    return fold128::FoldCrc(ulReg, pb, cb);
}

/*
 * Crc32KernelVpclmul256 - four 256-bit accumulators; under 128 bytes, the
 * 128-bit kernel.
 */
ULONG Crc32KernelVpclmul256(ULONG ulReg, const UCHAR *pb, size_t cb)
{
    if (cb < VPCLMUL256_MIN_BYTES)
        return Crc32KernelPclmul(ulReg, pb, cb);
    return fold256::FoldCrc(ulReg, pb, cb);
}

/*
 * Crc32KernelVpclmul - four 512-bit accumulators; under 256 bytes, the
 * 256-bit kernel.
 */
ULONG Crc32KernelVpclmul(ULONG ulReg, const UCHAR *pb, size_t cb)
{
    if (cb < VPCLMUL_MIN_BYTES)
        return Crc32KernelVpclmul256(ulReg, pb, cb);
    return fold512::FoldCrc(ulReg, pb, cb);
}

#else   /* not x86-64: the table kernels serve alone */

int Crc32HavePclmul(void)
{
    return 0;
}

int Crc32HaveVpclmul256(void)
{
    return 0;
}

int Crc32HaveVpclmul(void)
{
    return 0;
}

ULONG Crc32KernelPclmul(ULONG ulReg, const UCHAR *pb, size_t cb)
{
    return Crc32KernelSlice16(ulReg, pb, cb);
}

ULONG Crc32KernelVpclmul256(ULONG ulReg, const UCHAR *pb, size_t cb)
{
    return Crc32KernelSlice16(ulReg, pb, cb);
}

ULONG Crc32KernelVpclmul(ULONG ulReg, const UCHAR *pb, size_t cb)
{
    return Crc32KernelSlice16(ulReg, pb, cb);
}

#endif

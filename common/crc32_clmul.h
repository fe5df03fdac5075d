/*
 * crc32_clmul.h - what the carry-less multiplication kernels share with
 * every copy of the folding schedule (crc32_fold.h): the constants, derived
 * from CRC32_POLY_REFLECTED by the compiler, the target attributes and the
 * final reduction.  Internal to the library and its tests; crc32_clmul.cpp
 * explains the maths.  x86-64 only: elsewhere CRC32_HAVE_CLMUL is 0 and the
 * header declares nothing.
 */
#ifndef KARVEX_CRC32_CLMUL_H
#define KARVEX_CRC32_CLMUL_H

#include "crc32_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CRC32_HAVE_CLMUL 1

#include <immintrin.h>

/*
 * Crc32Reverse32 - the 32 bits of ul in reverse order.
 */
static constexpr ULONG Crc32Reverse32(ULONG ul)
{
    ULONG r = 0;
    for (int k = 0; k < 32; k++)
        if (ul & (1u << k))
            r |= 1u << (31 - k);
    return r;
}

/* The polynomial in normal order (bit k holds x^k) without its x^32 term. */
static constexpr ULONG ulPolyNormal = Crc32Reverse32(CRC32_POLY_REFLECTED);

/*
 * XPowModP - x^e mod P in normal order (bit k holds x^k).
 */
static constexpr ULONG XPowModP(unsigned e)
{
    ULONG r = 1;
    while (e-- > 0)
        r = (r & 0x80000000u) ? (r << 1) ^ ulPolyNormal : r << 1;
    return r;
}

/*
 * Anchor32 - a polynomial of degree 32 at most, from normal order to the
 * constants' order (anchored at 32: bit 32-k holds x^k).
 */
static constexpr ULONGLONG Anchor32(ULONGLONG ullNormal)
{
    ULONGLONG ull = 0;
    for (int k = 0; k <= 32; k++)
        if (ullNormal & (1ull << k))
            ull |= 1ull << (32 - k);
    return ull;
}

/* Up to four lanes of two 64-bit constants: lane i multiplies its low half
 * by aull[2i] and its high half by aull[2i + 1]. */
typedef struct _CLMULCONST {
    alignas(64) ULONGLONG aull[8];
} CLMULCONST;

/*
 * FoldConst - every one of cLanes lanes folds D bits ahead.
 */
static constexpr CLMULCONST FoldConst(int cLanes, unsigned uD)
{
    CLMULCONST c = {};
    for (int i = 0; i < cLanes; i++) {
        c.aull[2 * i] = Anchor32(XPowModP(uD + 32));
        c.aull[2 * i + 1] = Anchor32(XPowModP(uD - 32));
    }
    return c;
}

/*
 * LaneConst - lane i of cLanes folds onto the last lane, (cLanes-1-i) * 128
 * bits ahead; the last lane's constants are 0, as it is taken unchanged.
 */
static constexpr CLMULCONST LaneConst(int cLanes)
{
    CLMULCONST c = {};
    for (int i = 0; i + 1 < cLanes; i++) {
        unsigned uD = (unsigned)(cLanes - 1 - i) * 128;
        c.aull[2 * i] = Anchor32(XPowModP(uD + 32));
        c.aull[2 * i + 1] = Anchor32(XPowModP(uD - 32));
    }
    return c;
}

#define TARGET_PCLMUL       __attribute__((target("pclmul,sse4.1")))
#define TARGET_VPCLMUL256   __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))
#define TARGET_VPCLMUL      __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

/* Shorter inputs than four registers go to the next narrower kernel: the
 * fixed cost of loading and reducing would outweigh the folding. */
#define PCLMUL_MIN_BYTES      (4 * 16)
#define VPCLMUL256_MIN_BYTES  (4 * 32)
#define VPCLMUL_MIN_BYTES     (4 * 64)

/* Folds the remaining whole 16-byte blocks of pb[0..cb) onto x, reduces x
 * to the raw register and hands the last cb % 16 bytes to slicing by 16. */
TARGET_PCLMUL ULONG Crc32FoldFinish(__m128i x, const UCHAR *pb, size_t cb);

#else
#define CRC32_HAVE_CLMUL 0
#endif

#endif

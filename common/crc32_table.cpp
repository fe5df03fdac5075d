/*
 * crc32_table.cpp - the table-driven CRC-32 kernels, portable to any CPU.
 *
 * In the reflected CRC the register's low byte meets the next message byte,
 * so one byte costs one lookup: reg = (reg >> 8) ^ T0[(reg ^ b) & 0xFF],
 * where T0[n] is n shifted through eight steps of the polynomial.  Slicing
 * by 16 takes 16 bytes a step: Tk[n] is the effect of byte n followed by k
 * zero bytes, so the 16 bytes of a block (the first four XORed with the
 * register) are looked up in T15 .. T0 independently and the results XORed.
 * That trades a 16 KiB table for 16 independent loads instead of a chain of
 * 16 dependent ones.  The tables are computed by the compiler from the
 * polynomial; none is written out by hand.
 */
#include "crc32.h"
#include "crc32_kernels.h"

ULONG aulCrcTable[256];

#define CRC32_SLICES 16

typedef struct _CRC32SLICES {
    ULONG aul[CRC32_SLICES][256];
} CRC32SLICES;

/*
 * Crc32ByteStep - the register value after byte value ulByte has been
 * shifted through the eight steps of the reflected polynomial.
 */
static constexpr ULONG Crc32ByteStep(ULONG ulByte)
{
    ULONG v = ulByte;
    for (int i = 0; i < 8; i++)
        v = (v & 1) ? (v >> 1) ^ CRC32_POLY_REFLECTED : v >> 1;
    return v;
}

/*
 * Crc32MakeSlices - T0 .. T15 for slicing by 16; Tk[n] is Tk-1[n] moved
 * on by one zero byte.
 */
static constexpr CRC32SLICES Crc32MakeSlices(void)
{
    CRC32SLICES t = {};
    for (ULONG n = 0; n < 256; n++)
        t.aul[0][n] = Crc32ByteStep(n);
    for (int k = 1; k < CRC32_SLICES; k++)
        for (ULONG n = 0; n < 256; n++)
            t.aul[k][n] = (t.aul[k - 1][n] >> 8) ^ t.aul[0][t.aul[k - 1][n] & 0xFF];
    return t;
}

alignas(64) static constexpr CRC32SLICES slices = Crc32MakeSlices();

static_assert(slices.aul[0][1] == 0x77073096u, "first entry of the reflected CRC-32 table");
static_assert(slices.aul[0][255] == 0x2D02EF8Du, "last entry of the reflected CRC-32 table");

/*
 * Crc32FillTable - fills aulCrcTable: entry n is n shifted through eight
 * steps of the reflected polynomial.
 */
void Crc32FillTable(void)
{
    for (ULONG n = 0; n < 256; n++)
        aulCrcTable[n] = Crc32ByteStep(n);
}

/*
 * Crc32KernelBytewise - the textbook loop over aulCrcTable, one byte a
 * step.  aulCrcTable must be filled.
 */
ULONG Crc32KernelBytewise(ULONG ulReg, const UCHAR *pb, size_t cb)
{
    while (cb-- > 0)
        ulReg = (ulReg >> 8) ^ aulCrcTable[(ulReg ^ *pb++) & 0xFF];
    return ulReg;
}

/* Four bytes as a little-endian value, whatever the CPU's byte order. */
static inline ULONG Crc32Load32(const UCHAR *pb)
{
    return (ULONG)pb[0] | ((ULONG)pb[1] << 8) | ((ULONG)pb[2] << 16) | ((ULONG)pb[3] << 24);
}

/*
 * Crc32KernelSlice16 - slicing by 16, any alignment, any CPU; the last
 * cb % 16 bytes one at a time.
 */
ULONG Crc32KernelSlice16(ULONG ulReg, const UCHAR *pb, size_t cb)
{
    const ULONG (*t)[256] = slices.aul;

    while (cb >= 16) {
        ULONG w0 = ulReg ^ Crc32Load32(pb);
        ULONG w1 = Crc32Load32(pb + 4);
        ULONG w2 = Crc32Load32(pb + 8);
        ULONG w3 = Crc32Load32(pb + 12);

        ulReg = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^
                t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
                t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^
                t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
                t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^
                t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
                t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^
                t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
        pb += 16;
        cb -= 16;
    }
    while (cb-- > 0)
        ulReg = (ulReg >> 8) ^ t[0][(ulReg ^ *pb++) & 0xFF];
    return ulReg;
}

/*
 * crc32_combine.cpp - CRC-32 of a concatenation from the CRCs of its parts.
 *
 * The CRC register is a polynomial over GF(2) modulo P (reflected: bit 31
 * holds x^0, bit 0 holds x^31, P is CRC32_POLY_REFLECTED).  Appending cbB
 * bytes to A multiplies A's register by x^(8 * cbB) before B's own
 * contribution is added, and the initial and final complements of the two
 * CRCs cancel in the sum, so
 *
 *     crc(A B) = crc(A) * x^(8 cbB) mod P  XOR  crc(B).
 *
 * x^(8 cbB) comes from the powers x^(2^k) by square and multiply, so a
 * join costs at most 64 products of 32 steps each, whatever cbB is.
 */
#include "crc32.h"

#define CRC32_X0  0x80000000UL  /* the polynomial 1 */

/*
 * MulModP - a * b mod P, both reflected.
 */
static ULONG MulModP(ULONG a, ULONG b)
{
    ULONG ulProduct = 0;

    for (ULONG m = CRC32_X0; m != 0; m >>= 1) {
        if (a & m)
            ulProduct ^= b;
        /* b times x: a shift towards bit 0, reduced when x^32 falls out. */
        b = (b & 1) ? (b >> 1) ^ CRC32_POLY_REFLECTED : b >> 1;
    }
    return ulProduct;
}

/*
 * XPow8nModP - x^(8 n) mod P.
 */
static ULONG XPow8nModP(ULONGLONG n)
{
    ULONG ulResult = CRC32_X0;
    ULONG ulSquare = CRC32_X0 >> 8;     /* x^8: one byte */

    while (n != 0) {
        if (n & 1)
            ulResult = MulModP(ulResult, ulSquare);
        ulSquare = MulModP(ulSquare, ulSquare);
        n >>= 1;
    }
    return ulResult;
}

/*
 * Crc32Combine - the CRC-32 of A then B from crc(A), crc(B) and B's length.
 */
ULONG Crc32Combine(ULONG ulCrcA, ULONG ulCrcB, ULONGLONG cbB)
{
    return MulModP(ulCrcA, XPow8nModP(cbB)) ^ ulCrcB;
}

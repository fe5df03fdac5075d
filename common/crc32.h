/*
 * crc32.h - CRC-32/ISO-HDLC (IEEE 802.3): reflected polynomial 0xEDB88320,
 * initial register 0xFFFFFFFF, input and output reflected, final complement.
 * "123456789" gives 0xCBF43926.  This is not the POSIX cksum CRC.
 */
#ifndef KARVEX_CRC32_H
#define KARVEX_CRC32_H

#include <stdio.h>
#include "os2def.h"

/* The polynomial x^32 + x^26 + x^23 + ... + x + 1 without its x^32 term, bits
 * in reflected order (bit 31 holds x^0); every table and folding constant of
 * the kernels is derived from it. */
#define CRC32_POLY_REFLECTED  0xEDB88320u

extern ULONG aulCrcTable[256];

/* Fills aulCrcTable; each program calls it once before the first Crc32Stream.
 * (The first Crc32Update or Crc32Stream fills it too, so no call meets an
 * empty table; a second call changes nothing.) */
void Crc32BuildTables(void);

/* CRC-32 of the stream's whole content, whatever its position or error state
 * on entry; the stream (opened "rb") is left open at end of file.  A read
 * error ends the sum like end of file.  Reads in large blocks into a heap
 * buffer, so it is safe on a thread with a small stack. */
ULONG Crc32Stream(FILE *pf);

/* Continues a CRC over a block: Crc32Update(0, p, n) is the CRC-32 of p[0..n). */
ULONG Crc32Update(ULONG ulCrc, const void *pv, size_t cb);

/* The CRC-32 of A followed by B, from ulCrcA = CRC-32 of A, ulCrcB = CRC-32
 * of B and cbB = the length of B in bytes (CRCs as Crc32Update gives them),
 * so that pieces of one file summed apart give the value of one pass. */
ULONG Crc32Combine(ULONG ulCrcA, ULONG ulCrcB, ULONGLONG cbB);

/* The kernels, fastest last.  Crc32Update uses the best one the CPU has,
 * unless a test forces another with Crc32ForceKernel. */
typedef enum _CRC32KERNEL {
    CRC32_KERNEL_BYTEWISE = 0,      /* the textbook loop, the reference */
    CRC32_KERNEL_SLICE16,           /* portable tables, 16 bytes a step */
    CRC32_KERNEL_PCLMUL,            /* carry-less multiply, 128-bit folding */
    CRC32_KERNEL_VPCLMUL256,        /* carry-less multiply, 256-bit folding (AVX2) */
    CRC32_KERNEL_VPCLMUL,           /* carry-less multiply, 512-bit folding (AVX-512) */
    CRC32_KERNEL_COUNT
} CRC32KERNEL;

/* 1 when this CPU can run the kernel. */
int Crc32KernelAvailable(CRC32KERNEL kernel);
/* Forces a kernel (returns 0 when it is not available); CRC32_KERNEL_COUNT
 * goes back to automatic choice. */
int Crc32ForceKernel(CRC32KERNEL kernel);
/* The kernel in use, and its name for benchmarks and logs. */
CRC32KERNEL Crc32ActiveKernel(void);
PCSZ Crc32KernelName(CRC32KERNEL kernel);

#endif

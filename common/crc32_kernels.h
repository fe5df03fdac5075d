/*
 * crc32_kernels.h - the CRC-32 kernels behind Crc32Update (internal to the
 * library and its tests).
 *
 * A kernel works on the raw register: it takes the register as left by the
 * previous bytes (0xFFFFFFFF before the first byte) and returns it after
 * pb[0..cb); the final complement is the caller's.  Every kernel gives the
 * same register for the same bytes: the table kernels are the reference,
 * the folding kernels are checked against them.
 */
#ifndef KARVEX_CRC32_KERNELS_H
#define KARVEX_CRC32_KERNELS_H

#include <stddef.h>
#include "os2def.h"
#include "crc32.h"

typedef ULONG (*PFNCRC32KERNEL)(ULONG ulReg, const UCHAR *pb, size_t cb);

/* crc32_table.cpp: aulCrcTable one byte a step, and the slice-by-16 tables.
 * Crc32FillTable fills aulCrcTable, which the bytewise kernel reads. */
void  Crc32FillTable(void);
ULONG Crc32KernelBytewise(ULONG ulReg, const UCHAR *pb, size_t cb);
ULONG Crc32KernelSlice16(ULONG ulReg, const UCHAR *pb, size_t cb);

/* crc32_clmul.cpp: carry-less multiplication folding (x86-64 only; the
 * availability tests give 0 elsewhere, where the kernels are table kernels). */
int   Crc32HavePclmul(void);
int   Crc32HaveVpclmul256(void);
int   Crc32HaveVpclmul(void);
ULONG Crc32KernelPclmul(ULONG ulReg, const UCHAR *pb, size_t cb);
ULONG Crc32KernelVpclmul256(ULONG ulReg, const UCHAR *pb, size_t cb);
ULONG Crc32KernelVpclmul(ULONG ulReg, const UCHAR *pb, size_t cb);

#endif

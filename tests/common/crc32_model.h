/*
 * crc32_model.h - the 256- and 512-bit kernels' folding schedules (four
 * accumulators of two or four 128-bit lanes, their constants and lane
 * reduction) run on 128-bit registers, so that CPUs without the wide
 * instructions still test them.  They need what Crc32HavePclmul tests for;
 * off x86-64 they are slicing by 16.
 */
#ifndef KARVEX_TEST_CRC32_MODEL_H
#define KARVEX_TEST_CRC32_MODEL_H

#include <stddef.h>
#include "os2def.h"

ULONG Crc32KernelModel256(ULONG ulReg, const UCHAR *pb, size_t cb);
ULONG Crc32KernelModel512(ULONG ulReg, const UCHAR *pb, size_t cb);

#endif

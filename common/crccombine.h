/*
 * crccombine.h - joins the CRC-32s of two adjacent pieces of data into the
 * CRC-32 of the whole, so that pieces of one large file can be summed by
 * several threads at once and still give the value of one pass.
 */
#ifndef KARVEX_CRCCOMBINE_H
#define KARVEX_CRCCOMBINE_H

#include "os2def.h"

/* The CRC-32 of A followed by B, from ulCrcA = CRC-32 of A, ulCrcB = CRC-32
 * of B and cbB = the length of B in bytes (CRCs as Crc32Update gives them). */
ULONG Crc32Combine(ULONG ulCrcA, ULONG ulCrcB, ULONGLONG cbB);

#endif

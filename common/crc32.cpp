/*
 * crc32.cpp - the CRC-32 interface: the table, the choice of kernel and the
 * CRC-32 of a whole stream.
 *
 * The kernel is chosen once, at the first use, from what the CPU can do,
 * newest first (512-, 256-, 128-bit folding, slicing by 16) and kept
 * in a cached pointer; tests force each kernel in turn with
 * Crc32ForceKernel.  The first use also fills aulCrcTable, so no call can
 * meet an empty table, whichever comes first.
 */
#include <stdio.h>
#include <stdlib.h>


#include "crc32.h"
#include "crc32_kernels.h"
#include "kitext.h"
#include "kittune.h"

/* Crc32Stream reads CRC32_STREAM_BLOCK (kittune.h) at a time, into a
 * buffer from the heap: a block that size is no frame for any thread's
 * stack. */

typedef struct _CRC32KERNELINFO {
    PFNCRC32KERNEL pfn;
    PCSZ           pszName;
} CRC32KERNELINFO;

static const CRC32KERNELINFO aKernels[CRC32_KERNEL_COUNT] = {
    {Crc32KernelBytewise,   "bytewise"},
    {Crc32KernelSlice16,    "slice-by-16"},
    {Crc32KernelPclmul,     "pclmul-4x128"},
    {Crc32KernelVpclmul256, "vpclmul-4x256"},
    {Crc32KernelVpclmul,    "vpclmul-4x512"},
};

static volatile LONG iKernelActive = -1;

/*
 * Crc32Best - the fastest kernel this CPU runs.
 */
static CRC32KERNEL Crc32Best(void)
{
    if (Crc32HaveVpclmul())
        return CRC32_KERNEL_VPCLMUL;
    if (Crc32HaveVpclmul256())
        return CRC32_KERNEL_VPCLMUL256;
    if (Crc32HavePclmul())
        return CRC32_KERNEL_PCLMUL;
    return CRC32_KERNEL_SLICE16;
}

/*
 * Crc32InitOnce - fills aulCrcTable and picks the kernel; run through
 * Crc32Init only.
 */
static bool Crc32InitOnce(void)
{
    Crc32FillTable();
    KitWordSwap(&iKernelActive, -1, (LONG)Crc32Best());
    return true;
}

/*
 * Crc32Init - runs Crc32InitOnce once per process; the function-local
 * static makes concurrent first calls wait for the one that runs it, and
 * later calls cost one test.
 */
static inline void Crc32Init(void)
{
    static const bool fDone = Crc32InitOnce();
    (void)fDone;
}

/*
 * Crc32BuildTables - fills aulCrcTable (and chooses the kernel).  Calling
 * it again changes nothing.
 */
void Crc32BuildTables(void)
{
    Crc32Init();
}

/*
 * Crc32KernelAvailable - 1 when this CPU runs the kernel.
 */
int Crc32KernelAvailable(CRC32KERNEL kernel)
{
    switch (kernel) {
    case CRC32_KERNEL_BYTEWISE:
    case CRC32_KERNEL_SLICE16:
        return 1;
    case CRC32_KERNEL_PCLMUL:
        return Crc32HavePclmul();
    case CRC32_KERNEL_VPCLMUL256:
        return Crc32HaveVpclmul256();
    case CRC32_KERNEL_VPCLMUL:
        return Crc32HaveVpclmul();
    default:
        return 0;
    }
}

/*
 * Crc32ForceKernel - makes every later Crc32Update use the kernel;
 * CRC32_KERNEL_COUNT returns to the automatic choice.  Returns 0, changing
 * nothing, when the CPU cannot run the kernel.
 */
int Crc32ForceKernel(CRC32KERNEL kernel)
{
    Crc32Init();
    if (kernel == CRC32_KERNEL_COUNT)
        kernel = Crc32Best();
    if (!Crc32KernelAvailable(kernel))
        return 0;
    KitWordSet(&iKernelActive, (LONG)kernel);
    return 1;
}

/*
 * Crc32ActiveKernel - the kernel Crc32Update uses now.
 */
CRC32KERNEL Crc32ActiveKernel(void)
{
    Crc32Init();
    return (CRC32KERNEL)KitWordGet(&iKernelActive);
}

/*
 * Crc32KernelName - a short name for benchmarks and logs; "?" for a value
 * that names no kernel.
 */
PCSZ Crc32KernelName(CRC32KERNEL kernel)
{
    if ((unsigned)kernel >= CRC32_KERNEL_COUNT)
        return "?";
    return aKernels[kernel].pszName;
}

/*
 * Crc32Update - the CRC-32 of the bytes before (ulCrc) continued over
 * pv[0..cb); Crc32Update(0, pv, cb) is the CRC-32 of pv[0..cb).
 */
ULONG Crc32Update(ULONG ulCrc, const void *pv, size_t cb)
{
    Crc32Init();
    PFNCRC32KERNEL pfn = aKernels[KitWordGet(&iKernelActive)].pfn;
    return ~pfn(~ulCrc, (const UCHAR *)pv, cb);
}

/*
 * Crc32Stream - the CRC-32 of the whole content of pf (opened "rb"): the
 * stream is rewound first, which also clears its end-of-file and error
 * indicators, so the position and state on entry do not matter.  Reads in
 * blocks of CRC32_STREAM_BLOCK; a short block means end of file or a read
 * error, and either ends the sum.  The stream is left at end of file (or in
 * its error state) and open.  Should the block buffer not be allocated,
 * the stream is read a byte at a time instead.
 */
ULONG Crc32Stream(FILE *pf)
{
    PUCHAR pbBlock;
    size_t cb;
    ULONG  ulCrc = 0;
    int    ch;

    rewind(pf);
    pbBlock = (PUCHAR)malloc(CRC32_STREAM_BLOCK);
    if (pbBlock == NULL) {
        Crc32Init();
        ulCrc = 0xFFFFFFFFu;
        while ((ch = fgetc(pf)) != EOF)
            ulCrc = (ulCrc >> 8) ^ aulCrcTable[(ulCrc ^ (ULONG)ch) & 0xFF];
        return ulCrc ^ 0xFFFFFFFFu;
    }
    do {
        cb = fread(pbBlock, 1, CRC32_STREAM_BLOCK, pf);
        ulCrc = Crc32Update(ulCrc, pbBlock, cb);
    } while (cb == CRC32_STREAM_BLOCK);
    free(pbBlock);
    return ulCrc;
}

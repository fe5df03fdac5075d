/*
 * crc32_model.cpp - the wide kernels' schedules on 128-bit registers: the
 * library's own crc32_fold.h, with a register of lanes built from 128-bit
 * ones (crc32_fold_model.h), so the tests check the very schedule and
 * constants that the wide kernels run.
 */
#include "crc32_model.h"
#include "crc32_clmul.h"

#if CRC32_HAVE_CLMUL

namespace fold256model {
#define FOLD_LANES 2
#include "crc32_fold_model.h"
#undef FOLD_LANES
}  // namespace fold256model

namespace fold512model {
#define FOLD_LANES 4
#include "crc32_fold_model.h"
#undef FOLD_LANES
}  // namespace fold512model

/*
 * Crc32KernelModel256, Crc32KernelModel512 - the wide kernels' schedules,
 * handing short inputs on exactly as they do.
 */
ULONG Crc32KernelModel256(ULONG ulReg, const UCHAR *pb, size_t cb)
{
    if (cb < VPCLMUL256_MIN_BYTES)
        return Crc32KernelPclmul(ulReg, pb, cb);
    return fold256model::FoldCrc(ulReg, pb, cb);
}

ULONG Crc32KernelModel512(ULONG ulReg, const UCHAR *pb, size_t cb)
{
    if (cb < VPCLMUL_MIN_BYTES)
        return Crc32KernelModel256(ulReg, pb, cb);
    return fold512model::FoldCrc(ulReg, pb, cb);
}

#else   /* not x86-64: nothing to model */

ULONG Crc32KernelModel256(ULONG ulReg, const UCHAR *pb, size_t cb)
{
    return Crc32KernelSlice16(ulReg, pb, cb);
}

ULONG Crc32KernelModel512(ULONG ulReg, const UCHAR *pb, size_t cb)
{
    return Crc32KernelSlice16(ulReg, pb, cb);
}

#endif

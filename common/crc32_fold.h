/*
 * crc32_fold.h - the folding schedule of the carry-less multiplication
 * kernels, written once for any register width.  crc32_clmul.cpp (and the
 * tests' models of the wide kernels) include it inside one namespace per
 * width, after crc32_clmul.h; the namespace first supplies
 *
 *   FOLD_TARGET   the function attribute naming the instruction sets
 *   FOLD_LANES    128-bit lanes per register (1, 2 or 4)
 *   VEC           the register type
 *   VLoad(p)             FOLD_LANES * 16 bytes from p, any alignment
 *   VXor(a, b)           a ^ b
 *   VFromReg(ul)         ul in bits 0..31 of lane 0, every other bit 0
 *   VFold(v, k, d)       per lane: v.lo * k.lo ^ v.hi * k.hi ^ d
 *   VCollapse(v, k)      the lanes of v folded onto its last lane, as
 *                        128 bits (lane i times the constants of lane i of
 *                        k, the last lane unchanged)
 *
 * and this file adds the constants for that width and FoldCrc, the kernel
 * body for inputs of at least four registers.  With one body for every
 * width, the wide kernels run exactly the schedule (and the constants) that
 * their models on 128-bit registers run in the tests on any CPU.
 */

#define FOLD_VEC_BYTES  (16 * FOLD_LANES)

/* Every lane folds four registers ahead, one register ahead, and each lane
 * onto the last one. */
static constexpr CLMULCONST cFoldAll = FoldConst(FOLD_LANES, 4 * FOLD_LANES * 128);
static constexpr CLMULCONST cFoldOne = FoldConst(FOLD_LANES, FOLD_LANES * 128);
static constexpr CLMULCONST cFoldLanes = LaneConst(FOLD_LANES);

/*
 * FoldCrc - the raw register after pb[0..cb), cb >= 4 * FOLD_VEC_BYTES.
 *
 * Four registers of accumulators take turns over the input, each folded 4
 * registers ahead per step, so the multiplier always has four independent
 * chains to work on.  At the end they are folded onto one register, its
 * lanes onto one 128-bit block, and Crc32FoldFinish does the rest.
 */
FOLD_TARGET static ULONG FoldCrc(ULONG ulReg, const UCHAR *pb, size_t cb)
{
    VEC vk = VLoad(cFoldAll.aull);
    VEC v0 = VXor(VLoad(pb), VFromReg(ulReg));
    VEC v1 = VLoad(pb + FOLD_VEC_BYTES);
    VEC v2 = VLoad(pb + 2 * FOLD_VEC_BYTES);
    VEC v3 = VLoad(pb + 3 * FOLD_VEC_BYTES);

    pb += 4 * FOLD_VEC_BYTES;
    cb -= 4 * FOLD_VEC_BYTES;
    while (cb >= 4 * FOLD_VEC_BYTES) {
        v0 = VFold(v0, vk, VLoad(pb));
        v1 = VFold(v1, vk, VLoad(pb + FOLD_VEC_BYTES));
        v2 = VFold(v2, vk, VLoad(pb + 2 * FOLD_VEC_BYTES));
        v3 = VFold(v3, vk, VLoad(pb + 3 * FOLD_VEC_BYTES));
        pb += 4 * FOLD_VEC_BYTES;
        cb -= 4 * FOLD_VEC_BYTES;
    }

    vk = VLoad(cFoldOne.aull);
    v0 = VFold(v0, vk, v1);
    v0 = VFold(v0, vk, v2);
    v0 = VFold(v0, vk, v3);
    while (cb >= FOLD_VEC_BYTES) {
        v0 = VFold(v0, vk, VLoad(pb));
        pb += FOLD_VEC_BYTES;
        cb -= FOLD_VEC_BYTES;
    }

    return Crc32FoldFinish(VCollapse(v0, VLoad(cFoldLanes.aull)), pb, cb);
}

#undef FOLD_VEC_BYTES

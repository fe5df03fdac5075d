/*
 * crc32_fold_model.h - a register of FOLD_LANES 128-bit lanes built from
 * plain 128-bit registers, so that the folding schedule of the 256- and
 * 512-bit kernels runs (and is tested) on any CPU with PCLMULQDQ.  Included
 * by crc32_model.cpp inside a namespace that defines FOLD_LANES; it brings
 * crc32_fold.h in.
 */

#define FOLD_TARGET TARGET_PCLMUL

typedef struct _VEC {
    __m128i a[FOLD_LANES];
} VEC;

FOLD_TARGET static inline VEC VLoad(const void *p)
{
    VEC v;
    for (int i = 0; i < FOLD_LANES; i++)
        v.a[i] = _mm_loadu_si128((const __m128i *)p + i);
    return v;
}

FOLD_TARGET static inline VEC VXor(VEC a, VEC b)
{
    for (int i = 0; i < FOLD_LANES; i++)
        a.a[i] = _mm_xor_si128(a.a[i], b.a[i]);
    return a;
}

FOLD_TARGET static inline VEC VFromReg(ULONG ul)
{
    VEC v;
    v.a[0] = _mm_cvtsi32_si128((int)ul);
    for (int i = 1; i < FOLD_LANES; i++)
        v.a[i] = _mm_setzero_si128();
    return v;
}

FOLD_TARGET static inline VEC VFold(VEC v, VEC k, VEC d)
{
    for (int i = 0; i < FOLD_LANES; i++)
        v.a[i] = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(v.a[i], k.a[i], 0x00),
                                             _mm_clmulepi64_si128(v.a[i], k.a[i], 0x11)),
                               d.a[i]);
    return v;
}

/* Every lane times its constants, the last lane's constants being 0 as in
 * the wide kernels, then all lanes XORed with the last lane itself. */
FOLD_TARGET static inline __m128i VCollapse(VEC v, VEC k)
{
    __m128i x = v.a[FOLD_LANES - 1];
    for (int i = 0; i < FOLD_LANES; i++)
        x = _mm_xor_si128(x, _mm_xor_si128(_mm_clmulepi64_si128(v.a[i], k.a[i], 0x00),
                                           _mm_clmulepi64_si128(v.a[i], k.a[i], 0x11)));
    return x;
}

#include "crc32_fold.h"

#undef FOLD_TARGET

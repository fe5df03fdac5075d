/*
 * words.cpp - KitWordGet, KitWordSet, KitWordAdd, KitWordSwap (kitext.h):
 * the kit's words shared by threads, kept whole by the compiler's atomic
 * operations so that the kit above the layer needs no threading header.
 */
#include "host.h"
#include "kitext.h"

LONG KitWordGet(volatile LONG *pl)
{
    return __atomic_load_n(pl, __ATOMIC_SEQ_CST);
}

void KitWordSet(volatile LONG *pl, LONG l)
{
    __atomic_store_n(pl, l, __ATOMIC_SEQ_CST);
}

LONG KitWordAdd(volatile LONG *pl, LONG lAdd)
{
    return __atomic_add_fetch(pl, lAdd, __ATOMIC_SEQ_CST);
}

BOOL KitWordSwap(volatile LONG *pl, LONG lWas, LONG lNew)
{
    return __atomic_compare_exchange_n(pl, &lWas, lNew, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)
               ? TRUE : FALSE;
}

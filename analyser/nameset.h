/*
 * nameset.h - the set of the paths a capsule's CSV names.  A walked path
 * is looked for as written, "\" and "/" as one separator and repeated
 * separators counting as one; and, failing that, as the file system
 * would find it, without regard to case (DosMapCase): on this host two
 * names that differ only in case are two files side by side, so a name
 * held only in another case is told apart from one held as written.
 *
 * Each name is kept once as its key, the bytes with separators folded and
 * a terminator, back to back in one text block in the order added; an
 * open-addressing table of 8-byte slots (the hash of the key's case map,
 * with one bit for "met", and its place in the block) finds it, so every
 * spelling of one name in any case is found along one probe.  The table is
 * kept at most half full, so the memory is the names' bytes plus 8 to 16
 * bytes a name (bench/nameset_bench.cpp measures it for 1,000,000 names).
 */
#ifndef KARVEX_NAMESET_H
#define KARVEX_NAMESET_H

#include <stddef.h>
#include "os2def.h"

/* A key is built in a buffer of this size: a CSV field is at most
 * CSV_READ_LIMIT - 1 characters. */
#define NAMESET_KEY_MAX 1024

/* The hash's bits in a slot; the top bit is the mark of a name met. */
#define NAMESET_HASH_BITS 0x7FFFFFFFu
#define NAMESET_MET       0x80000000u

typedef struct _NAMESLOT {
    ULONG ulHash;           /* the hash of the key's case map, NAMESET_MET */
    ULONG ibKey;            /* 1 + the key's place in pchText; 0: empty */
} NAMESLOT;

typedef struct _NAMESET {
    PCHAR     pchText;      /* the keys, each with its terminator */
    ULONG     cbText;       /* bytes of pchText in use */
    ULONG     cbTextMax;    /* bytes of pchText allocated */
    NAMESLOT *aSlot;        /* cSlots slots, a power of two */
    ULONG     cSlots;
    ULONG     cNames;       /* distinct keys held */
    BOOL      fFailed;      /* a name could not be kept: the set is not whole */
} NAMESET;

/* An empty set; nothing allocated until the first name. */
void NameSetInit(NAMESET *pSet);
/* Frees what the set holds and leaves it empty. */
void NameSetFree(NAMESET *pSet);

/* Adds the path pszName (a CSV's first field).  FALSE, with fFailed set,
 * when it could not be kept (no memory, a key too long); a name held
 * already is no failure. */
BOOL NameSetAdd(NAMESET *pSet, PCSZ pszName);

/* What NameSetMeet found for a walked path. */
#define NAMESET_ABSENT 0    /* no name of it, in any case */
#define NAMESET_EXACT  1    /* a name of it as written: that name is now met */
#define NAMESET_TWIN   2    /* names of it in another case only */

/* Looks for the walked path pszName; a name held as written is marked as
 * met, so that NameSetTwinsMet can tell a renamed file from one beside it.
 * One probe, as a plain look-up costs. */
ULONG NameSetMeet(NAMESET *pSet, PCSZ pszName);

/* TRUE when every name held for pszName in another case has been met by
 * NameSetMeet (each is a file of its own, so pszName is none of them);
 * FALSE when one has not (pszName may be that file, renamed in case). */
BOOL NameSetTwinsMet(const NAMESET *pSet, PCSZ pszName);

/* The names in the order added, as kept (separators folded, the case as
 * given): *pib is where the reading stands, 0 at the start; each call
 * gives the next name and moves past it, NULL after the last. */
PCSZ NameSetNext(const NAMESET *pSet, ULONG *pib);

/* The bytes the set has allocated. */
size_t NameSetBytes(const NAMESET *pSet);

#endif

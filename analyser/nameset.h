/*
 * nameset.h - the set of the paths a capsule's CSV names, compared as the
 * file system compares paths: without regard to case (DosMapCase) and with
 * "\" and "/" as one separator, repeated separators counting as one.
 *
 * Each name is kept once as its key, the mapped bytes and a terminator,
 * back to back in one text block; an open-addressing table of 8-byte slots
 * (the key's hash and its place in the block) finds it.  The table is kept
 * at most half full, so the memory is the names' bytes plus 8 to 16 bytes
 * a name (bench/nameset_bench.cpp measures it for 1,000,000 names).
 */
#ifndef KARVEX_NAMESET_H
#define KARVEX_NAMESET_H

#include <stddef.h>
#include "os2def.h"

/* A key is built in a buffer of this size: a CSV field is at most
 * CSV_READ_LIMIT - 1 characters. */
#define NAMESET_KEY_MAX 1024

typedef struct _NAMESLOT {
    ULONG ulHash;           /* the key's hash */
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

/* TRUE when the set holds a name the file system takes for pszName. */
BOOL NameSetHas(const NAMESET *pSet, PCSZ pszName);

/* The bytes the set has allocated. */
size_t NameSetBytes(const NAMESET *pSet);

#endif

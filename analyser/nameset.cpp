/*
 * nameset.cpp - the set of a capsule's names (nameset.h).
 *
 * Keys are kept as written and hashed by their case map, made once when a
 * name is added or looked up, so that a probe compares plain bytes with
 * the name as written; only a slot whose hash matches touches the text
 * block, and only one that differs from it is mapped again (a twin in
 * case, or a collision).  Growing the table never reads the keys again.
 */
#include <stdlib.h>
#include <string.h>

#include "dosnls.h"
#include "kittune.h"
#include "nameset.h"


/*
 * NameSetKey - the key of pszName into pchKey (NAMESET_KEY_MAX bytes):
 * separators, "\" or "/", become one "/" however many stand in a row, and
 * none is kept at the start (the path is relative to the drive's root
 * either way); the case stays as written.  Returns the key's length
 * without its terminator, or -1 when it does not fit.
 */
static long NameSetKey(PCSZ pszName, PCHAR pchKey)
{
    size_t cch = 0;
    BOOL   fSeparator = TRUE;           /* drops separators at the start */
    PCSZ   psz;

    for (psz = pszName; *psz != '\0'; psz++) {
        BOOL fThis = *psz == '\\' || *psz == '/';

        if (fThis && fSeparator)
            continue;
        if (cch + 1 >= NAMESET_KEY_MAX)
            return -1;
        pchKey[cch++] = fThis ? '/' : *psz;
        fSeparator = fThis;
    }
    pchKey[cch] = '\0';
    return (long)cch;
}

/*
 * NameSetMapKey - the file systems' case map of the key (cch bytes and its
 * terminator) into pchMapped, NAMESET_KEY_MAX bytes.
 */
static void NameSetMapKey(const CHAR *pchKey, size_t cch, PCHAR pchMapped)
{
    memcpy(pchMapped, pchKey, cch + 1);
    DosMapCase((ULONG)cch, NULL, pchMapped);
}

/*
 * NameSetHash - FNV-1a over the cch bytes of the mapped key, in the bits a
 * slot keeps for it.  Its low bits, which pick the slot, spread a million
 * names that differ only in their digits well: 1.46 probes an insertion on
 * average at the table's fill.
 */
static ULONG NameSetHash(const CHAR *pchMapped, size_t cch)
{
    ULONG ulHash = 2166136261u;
    size_t i;

    for (i = 0; i < cch; i++) {
        ulHash ^= (UCHAR)pchMapped[i];
        ulHash *= 16777619u;
    }
    return ulHash & NAMESET_HASH_BITS;
}

/*
 * NameSetSameFold - TRUE when the kept key pszKept maps to the cch bytes
 * of pchMapped.  Only for a slot whose hash matches: a twin in case, or
 * the rare collision.
 */
static BOOL NameSetSameFold(PCSZ pszKept, const CHAR *pchMapped, size_t cch)
{
    CHAR   achKept[NAMESET_KEY_MAX];
    size_t i;

    for (i = 0; i < cch && pszKept[i] != '\0'; i++)
        achKept[i] = pszKept[i];
    if (i != cch || pszKept[i] != '\0')
        return FALSE;
    DosMapCase((ULONG)cch, NULL, achKept);
    return memcmp(achKept, pchMapped, cch) == 0;
}

/*
 * NameSetFind - the slot that holds the key as written (hash ulHash of its
 * map pchMapped, cch bytes) or the empty slot where it would go; every
 * spelling of it in another case lies on the same probe, and *pfTwin, when
 * given, is set when the probe passed one.  The table always has an empty
 * slot.
 */
static NAMESLOT *NameSetFind(const NAMESET *pSet, ULONG ulHash, PCSZ pszKey,
                             const CHAR *pchMapped, size_t cch, BOOL *pfTwin)
{
    ULONG ulMask = pSet->cSlots - 1;
    ULONG i = ulHash & ulMask;

    for (;; i = (i + 1) & ulMask) {
        NAMESLOT *pSlot = &pSet->aSlot[i];
        PCSZ      pszKept;

        if (pSlot->ibKey == 0)
            return pSlot;
        if ((pSlot->ulHash & NAMESET_HASH_BITS) != ulHash)
            continue;
        pszKept = pSet->pchText + pSlot->ibKey - 1;
        if (strcmp(pszKept, pszKey) == 0)
            return pSlot;
        if (pfTwin != NULL && !*pfTwin && NameSetSameFold(pszKept, pchMapped, cch))
            *pfTwin = TRUE;
    }
}

/*
 * NameSetGrowSlots - doubles the table (or makes the first one), placing
 * every key again by its kept hash.  FALSE when there is no memory; the
 * old table then stays.
 */
static BOOL NameSetGrowSlots(NAMESET *pSet)
{
    ULONG     cSlots = pSet->cSlots == 0 ? NAMESET_FIRST_SLOTS : pSet->cSlots * 2;
    NAMESLOT *aSlot;
    ULONG     i;

    if (cSlots < pSet->cSlots)
        return FALSE;
    aSlot = (NAMESLOT *)calloc(cSlots, sizeof(NAMESLOT));
    if (aSlot == NULL)
        return FALSE;
    for (i = 0; i < pSet->cSlots; i++) {
        const NAMESLOT *pOld = &pSet->aSlot[i];
        ULONG j;

        if (pOld->ibKey == 0)
            continue;
        for (j = pOld->ulHash & (cSlots - 1); aSlot[j].ibKey != 0; j = (j + 1) & (cSlots - 1))
            ;
        aSlot[j] = *pOld;
    }
    free(pSet->aSlot);
    pSet->aSlot = aSlot;
    pSet->cSlots = cSlots;
    return TRUE;
}

/*
 * NameSetRoomText - makes room for cb more bytes of keys, doubling the text
 * block.  FALSE when there is no memory or the block would pass the 4 GiB
 * that a slot's place can name.
 */
static BOOL NameSetRoomText(NAMESET *pSet, size_t cb)
{
    size_t cbMax = pSet->cbTextMax == 0 ? NAMESET_FIRST_TEXT : pSet->cbTextMax;
    PCHAR  pch;

    if ((size_t)pSet->cbText + cb <= pSet->cbTextMax)
        return TRUE;
    while (cbMax < (size_t)pSet->cbText + cb)
        cbMax *= 2;
    if (cbMax > 0xFFFFFFFFu)
        cbMax = 0xFFFFFFFFu;
    if ((size_t)pSet->cbText + cb > cbMax)
        return FALSE;
    pch = (PCHAR)realloc(pSet->pchText, cbMax);
    if (pch == NULL)
        return FALSE;
    pSet->pchText = pch;
    pSet->cbTextMax = (ULONG)cbMax;
    return TRUE;
}

/* NameSetInit - an empty set; the first name allocates. */
void NameSetInit(NAMESET *pSet)
{
    memset(pSet, 0, sizeof *pSet);
}

/* NameSetFree - frees the text block and the table; the set is empty again. */
void NameSetFree(NAMESET *pSet)
{
    free(pSet->pchText);
    free(pSet->aSlot);
    NameSetInit(pSet);
}

/*
 * NameSetAdd - see nameset.h.  The table grows before it is half full, so a
 * probe ends within a few slots.
 */
BOOL NameSetAdd(NAMESET *pSet, PCSZ pszName)
{
    CHAR      achKey[NAMESET_KEY_MAX];
    CHAR      achMapped[NAMESET_KEY_MAX];
    long      cch = NameSetKey(pszName, achKey);
    ULONG     ulHash;
    NAMESLOT *pSlot;

    if (cch < 0) {
        pSet->fFailed = TRUE;
        return FALSE;
    }
    if ((pSet->cNames + 1) * 2 > pSet->cSlots && !NameSetGrowSlots(pSet)) {
        pSet->fFailed = TRUE;
        return FALSE;
    }
    NameSetMapKey(achKey, (size_t)cch, achMapped);
    ulHash = NameSetHash(achMapped, (size_t)cch);
    pSlot = NameSetFind(pSet, ulHash, achKey, achMapped, (size_t)cch, NULL);
    if (pSlot->ibKey != 0)
        return TRUE;
    if (!NameSetRoomText(pSet, (size_t)cch + 1)) {
        pSet->fFailed = TRUE;
        return FALSE;
    }
    memcpy(pSet->pchText + pSet->cbText, achKey, (size_t)cch + 1);
    pSlot->ulHash = ulHash;
    pSlot->ibKey = pSet->cbText + 1;
    pSet->cbText += (ULONG)cch + 1;
    pSet->cNames++;
    return TRUE;
}

/* NameSetMeet - see nameset.h. */
ULONG NameSetMeet(NAMESET *pSet, PCSZ pszName)
{
    CHAR      achKey[NAMESET_KEY_MAX];
    CHAR      achMapped[NAMESET_KEY_MAX];
    long      cch = NameSetKey(pszName, achKey);
    BOOL      fTwin = FALSE;
    NAMESLOT *pSlot;

    if (cch < 0 || pSet->cSlots == 0)
        return NAMESET_ABSENT;
    NameSetMapKey(achKey, (size_t)cch, achMapped);
    pSlot = NameSetFind(pSet, NameSetHash(achMapped, (size_t)cch), achKey, achMapped, (size_t)cch, &fTwin);
    if (pSlot->ibKey != 0) {
        pSlot->ulHash |= NAMESET_MET;
        return NAMESET_EXACT;
    }
    return fTwin ? NAMESET_TWIN : NAMESET_ABSENT;
}

/*
 * NameSetTwinsMet - see nameset.h.  Walks the whole probe, since every
 * spelling of the name lies on it.
 */
BOOL NameSetTwinsMet(const NAMESET *pSet, PCSZ pszName)
{
    CHAR  achKey[NAMESET_KEY_MAX];
    CHAR  achMapped[NAMESET_KEY_MAX];
    long  cch = NameSetKey(pszName, achKey);
    ULONG ulHash;
    ULONG ulMask;
    ULONG i;

    if (cch < 0 || pSet->cSlots == 0)
        return TRUE;
    NameSetMapKey(achKey, (size_t)cch, achMapped);
    ulHash = NameSetHash(achMapped, (size_t)cch);
    ulMask = pSet->cSlots - 1;
    for (i = ulHash & ulMask; pSet->aSlot[i].ibKey != 0; i = (i + 1) & ulMask) {
        const NAMESLOT *pSlot = &pSet->aSlot[i];
        PCSZ            pszKept = pSet->pchText + pSlot->ibKey - 1;

        if ((pSlot->ulHash & NAMESET_HASH_BITS) != ulHash || strcmp(pszKept, achKey) == 0)
            continue;
        if ((pSlot->ulHash & NAMESET_MET) == 0 && NameSetSameFold(pszKept, achMapped, (size_t)cch))
            return FALSE;
    }
    return TRUE;
}

/* NameSetNext - see nameset.h. */
PCSZ NameSetNext(const NAMESET *pSet, ULONG *pib)
{
    PCSZ psz;

    if (*pib >= pSet->cbText)
        return NULL;
    psz = pSet->pchText + *pib;
    *pib += (ULONG)strlen(psz) + 1;
    return psz;
}

/* NameSetBytes - the text block and the table as allocated. */
size_t NameSetBytes(const NAMESET *pSet)
{
    return (size_t)pSet->cbTextMax + (size_t)pSet->cSlots * sizeof(NAMESLOT);
}

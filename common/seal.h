/*
 * seal.h - a capsule's seal: the proof, kept beside its crcdata.csv, that
 * the file list and the rules file are the ones the agent wrote for that
 * capsule.
 *
 * Without a key the seal is a SHA-256: it finds a file list damaged by the
 * disk or edited by something that did not know to seal it again.  With a
 * key (KARVEX_KEY names a file of SEAL_KEY_MIN bytes or more, kept off the
 * sealed drive) it is an HMAC-SHA256 that nothing without the key can make.
 * Either covers the capsule's name, so one capsule's files and seal moved
 * into another capsule's folder do not pass for it, and it tells a rules
 * file that is absent from one that is present.  The format is written
 * down in karvex-capsule(5); this file and seal.cpp are its one
 * implementation and the only place that knows the cryptographic library.
 */
#ifndef KARVEX_SEAL_H
#define KARVEX_SEAL_H

#include <stddef.h>
#include "os2def.h"

#define SEAL_FILE_NAME   "crcseal.txt"
#define SEAL_KEY_ENV     "KARVEX_KEY"
#define SEAL_KEY_MIN     32         /* bytes: the digest's own length */
#define SEAL_KEY_MAX     1024       /* bytes: more is no stronger, and is refused */
#define SEAL_WHY_MAX     256        /* room for a reason, a path included */

/* The key named by KARVEX_KEY, or none.  Holds a secret: never printed,
 * and wiped with SealForgetKey once the job is done. */
typedef struct _SEALKEY {
    BOOL  fKeyed;
    ULONG cb;
    UCHAR ab[SEAL_KEY_MAX];
} SEALKEY;

/* Reads the key file KARVEX_KEY names (an OS/2 path, such as
 * A:\karvex.key) into *pKey; without KARVEX_KEY, *pKey holds no key.
 * Returns 0, or 1 when the variable is set and gives no usable key (empty,
 * the file cannot be read, shorter than SEAL_KEY_MIN or longer than
 * SEAL_KEY_MAX bytes), with the reason in pszWhy (cchWhy bytes): the job
 * is then refused, never run with a weaker seal than was asked for. */
int SealLoadKey(SEALKEY *pKey, PSZ pszWhy, size_t cchWhy);
void SealForgetKey(SEALKEY *pKey);

/* Writes the seal of the capsule pszCapsule whose folder is pszCapsuleDir,
 * over its crcdata.csv and its crcrules.txt (or the rules file's absence),
 * keyed when pKey holds a key, and puts it on the disk.  0, or 1 with the
 * reason in pszWhy (cchWhy bytes); a seal that is not whole is removed. */
int SealWrite(PCSZ pszCapsuleDir, PCSZ pszCapsule, const SEALKEY *pKey,
              PSZ pszWhy, size_t cchWhy);

/* A SHA-256 taken a block at a time, over the very bytes a reader parses,
 * so that what is proven is what is used.  A digest that was begun is
 * always ended (SealDigestEnd), which gives its context back. */
#define SEAL_HEX_SIZE    65         /* 64 hex digits and the terminator */

typedef struct _SEALDIGEST {
    void *pCtx;                     /* the library's context, NULL when none */
    BOOL  fFailed;                  /* the library failed: no digest */
} SEALDIGEST;

void SealDigestBegin(SEALDIGEST *pDigest);
void SealDigestAdd(SEALDIGEST *pDigest, const void *pv, size_t cb);
/* The digest in hex into pszHex (SEAL_HEX_SIZE bytes); FALSE when the
 * library failed somewhere on the way. */
BOOL SealDigestEnd(SEALDIGEST *pDigest, PSZ pszHex);

typedef enum _SEALVERDICT {
    SEAL_SOUND,         /* the seal matches, keyed when a key was given */
    SEAL_UNSEALED,      /* no seal and no key: a capsule from before seals */
    SEAL_UNTRUSTED      /* the reason is in pszWhy */
} SEALVERDICT;

/* Proves the capsule pszCapsule in pszCapsuleDir against its seal, with
 * the key in pKey when it holds one, given the digests of the bytes of its
 * crcdata.csv and its crcrules.txt the caller read and used (the rules
 * digest "absent" when there is no rules file).  pszUnread, when not
 * NULL, says why the digests are not of whole files ("its crcdata.csv
 * could not be read (...)"): a seal that would be proven is then not
 * trusted for that reason.  For SEAL_UNTRUSTED the reason (a clause such
 * as "its seal does not match its files") is in pszWhy (cchWhy bytes). */
SEALVERDICT SealCheck(PCSZ pszCapsuleDir, PCSZ pszCapsule, const SEALKEY *pKey,
                      PCSZ pszCsvHex, PCSZ pszRulesHex, PCSZ pszUnread, PSZ pszWhy,
                      size_t cchWhy);

#endif

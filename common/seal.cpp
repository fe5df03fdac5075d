/*
 * seal.cpp - writing and proving a capsule's seal (seal.h).
 *
 * The seal is one line, "karvex-seal 1 sha256 <digest>" or "karvex-seal 1
 * hmac-sha256 <digest> key <key id>", the digest in 64 lower-case hex
 * digits.  It is taken over a short text, never over the files' bytes run
 * together: the capsule's name, then the SHA-256 of crcdata.csv and the
 * SHA-256 of crcrules.txt or the word "absent".  Each part has a fixed
 * place and length there, so no byte can be moved from one file to the
 * other, and deleting or adding the rules file changes the text.  The key
 * id is a digest of the key alone, so that a seal made with another key is
 * told from a file list that was edited; it says nothing of the key.
 *
 * Every file is opened through the C runtime's checked door (CrtFopen),
 * the key file too: KARVEX_KEY is an OS/2 path like any other the kit
 * reads.  The files are taken as bytes ("rb"), as they lie on the disk.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "capsule.h"
#include "console.h"
#include "crt.h"
#include "doscalls.h"
#include "kitext.h"
#include "kittune.h"
#include "seal.h"

#define SEAL_DIGEST_LEN   32                /* SHA-256 */
#define SEAL_HEX_LEN      (2 * SEAL_DIGEST_LEN)
#define SEAL_KEY_ID_LEN   8                 /* bytes of the key id shown */
#define SEAL_VERSION      "karvex-seal 1"
#define SEAL_KIND_PLAIN   "sha256"
#define SEAL_KIND_KEYED   "hmac-sha256"
#define SEAL_KEY_ID_TEXT  "karvex-seal key id\n"
#define SEAL_LINE_MAX     192               /* the longest line is 122 characters */
#define SEAL_TEXT_MAX     512               /* the sealed text: name and two digests */

/*
 * HexOf - cb bytes of pb as lower-case hex into pszHex, which holds 2 * cb
 * + 1 bytes.
 */
static void HexOf(const UCHAR *pb, size_t cb, PSZ pszHex)
{
    size_t i;

    for (i = 0; i < cb; i++)
        snprintf(pszHex + 2 * i, 3, "%02x", pb[i]);
    pszHex[2 * cb] = '\0';
}

/*
 * JoinPath - "%s\%s" of a folder and a name into pszPath (CCHMAXPATH
 * bytes); FALSE when it does not fit.
 */
static BOOL JoinPath(PSZ pszPath, PCSZ pszDir, PCSZ pszName)
{
    int cch = snprintf(pszPath, CCHMAXPATH, "%s\\%s", pszDir, pszName);

    return cch >= 0 && cch < CCHMAXPATH;
}

/* SealDigestBegin - see seal.h. */
void SealDigestBegin(SEALDIGEST *pDigest)
{
    EVP_MD_CTX *pCtx = EVP_MD_CTX_new();

    pDigest->fFailed = pCtx == NULL || EVP_DigestInit_ex(pCtx, EVP_sha256(), NULL) != 1;
    pDigest->pCtx = pCtx;
}

/* SealDigestAdd - see seal.h. */
void SealDigestAdd(SEALDIGEST *pDigest, const void *pv, size_t cb)
{
    if (pDigest->pCtx == NULL || pDigest->fFailed || cb == 0)
        return;
    if (EVP_DigestUpdate((EVP_MD_CTX *)pDigest->pCtx, pv, cb) != 1)
        pDigest->fFailed = TRUE;
}

/* SealDigestEnd - see seal.h. */
BOOL SealDigestEnd(SEALDIGEST *pDigest, PSZ pszHex)
{
    UCHAR abDigest[SEAL_DIGEST_LEN];
    unsigned int cbDigest = 0;
    BOOL fOk = pDigest->pCtx != NULL && !pDigest->fFailed;

    pszHex[0] = '\0';
    if (fOk && (EVP_DigestFinal_ex((EVP_MD_CTX *)pDigest->pCtx, abDigest, &cbDigest) != 1 ||
                cbDigest != SEAL_DIGEST_LEN))
        fOk = FALSE;
    EVP_MD_CTX_free((EVP_MD_CTX *)pDigest->pCtx);
    pDigest->pCtx = NULL;
    pDigest->fFailed = TRUE;
    if (fOk)
        HexOf(abDigest, SEAL_DIGEST_LEN, pszHex);
    return fOk;
}

/*
 * DigestFile - the SHA-256 of the file pszPath, in hex into pszHex
 * (SEAL_HEX_SIZE bytes), or "absent" when no file has that name.
 * Returns 0, or the errno of the open or read that failed (EIO when the
 * library failed).
 */
static int DigestFile(PCSZ pszPath, PSZ pszHex)
{
    static UCHAR abBlock[SEAL_READ_BLOCK];
    SEALDIGEST digest;
    FILE *pf;
    int iErr = 0;
    size_t cb;

    pf = CrtFopen(pszPath, "rb");
    if (pf == NULL) {
        if (errno == ENOENT) {
            snprintf(pszHex, SEAL_HEX_SIZE, "absent");
            return 0;
        }
        return errno != 0 ? errno : EIO;
    }
    SealDigestBegin(&digest);
    while ((cb = fread(abBlock, 1, sizeof abBlock, pf)) > 0)
        SealDigestAdd(&digest, abBlock, cb);
    if (ferror(pf))
        iErr = errno != 0 ? errno : EIO;
    if (!SealDigestEnd(&digest, pszHex) && iErr == 0)
        iErr = EIO;
    fclose(pf);
    return iErr;
}

/*
 * KeyId - the hex key id of the key (2 * SEAL_KEY_ID_LEN + 1 bytes).
 */
static void KeyId(const SEALKEY *pKey, PSZ pszId)
{
    UCHAR abMac[EVP_MAX_MD_SIZE];
    unsigned int cbMac = 0;

    memset(abMac, 0, sizeof abMac);
    HMAC(EVP_sha256(), pKey->ab, (int)pKey->cb, (const UCHAR *)SEAL_KEY_ID_TEXT,
         sizeof SEAL_KEY_ID_TEXT - 1, abMac, &cbMac);
    HexOf(abMac, SEAL_KEY_ID_LEN, pszId);
}

/*
 * SealLineOf - the seal line of the capsule pszCapsule whose CSV and rules
 * file have the digests pszCsvHex and pszRulesHex, with its line feed,
 * into pszLine (SEAL_LINE_MAX bytes).  Returns 0, or 1 with the reason in
 * pszWhy.
 */
static int SealLineOf(PCSZ pszCapsule, const SEALKEY *pKey, PCSZ pszCsvHex, PCSZ pszRulesHex,
                      PSZ pszLine, PSZ pszWhy, size_t cchWhy)
{
    CHAR szText[SEAL_TEXT_MAX];
    CHAR szDigest[SEAL_HEX_LEN + 1];
    CHAR szKeyId[2 * SEAL_KEY_ID_LEN + 1];
    UCHAR abMac[EVP_MAX_MD_SIZE];
    unsigned int cbMac = 0;
    int cchText;
    int ok;

    cchText = snprintf(szText, sizeof szText, SEAL_VERSION "\ncapsule %s\n%s %s\n%s %s\n",
                       pszCapsule, CAPSULE_CSV_NAME, pszCsvHex, CAPSULE_RULES_NAME, pszRulesHex);
    if (cchText < 0 || (size_t)cchText >= sizeof szText) {
        snprintf(pszWhy, cchWhy, "its name is too long to be sealed");
        return 1;
    }
    if (pKey->fKeyed)
        ok = HMAC(EVP_sha256(), pKey->ab, (int)pKey->cb, (const UCHAR *)szText,
                  (size_t)cchText, abMac, &cbMac) != NULL;
    else
        ok = EVP_Digest(szText, (size_t)cchText, abMac, &cbMac, EVP_sha256(), NULL) == 1;
    if (!ok || cbMac != SEAL_DIGEST_LEN) {
        snprintf(pszWhy, cchWhy, "the digest could not be computed");
        return 1;
    }
    HexOf(abMac, SEAL_DIGEST_LEN, szDigest);
    if (pKey->fKeyed) {
        KeyId(pKey, szKeyId);
        snprintf(pszLine, SEAL_LINE_MAX, SEAL_VERSION " " SEAL_KIND_KEYED " %s key %s\n",
                 szDigest, szKeyId);
    } else {
        snprintf(pszLine, SEAL_LINE_MAX, SEAL_VERSION " " SEAL_KIND_PLAIN " %s\n", szDigest);
    }
    return 0;
}

/*
 * DigestSealLine - the seal line the capsule pszCapsule in pszCapsuleDir
 * should carry now, over its files as they lie on the disk, into pszLine
 * (SEAL_LINE_MAX bytes).  Returns 0, or 1 with the reason in pszWhy.
 */
static int DigestSealLine(PCSZ pszCapsuleDir, PCSZ pszCapsule, const SEALKEY *pKey,
                          PSZ pszLine, PSZ pszWhy, size_t cchWhy)
{
    static const PCSZ apszSealed[] = {CAPSULE_CSV_NAME, CAPSULE_RULES_NAME};
    CHAR aszHex[2][SEAL_HEX_SIZE];
    CHAR szPath[CCHMAXPATH];
    size_t i;

    for (i = 0; i < 2; i++) {
        int iErr;

        if (!JoinPath(szPath, pszCapsuleDir, apszSealed[i])) {
            snprintf(pszWhy, cchWhy, "the path of its %s is too long", apszSealed[i]);
            return 1;
        }
        iErr = DigestFile(szPath, aszHex[i]);
        if (iErr != 0) {
            snprintf(pszWhy, cchWhy, "its %s could not be read (%s)", apszSealed[i],
                     strerror(iErr));
            return 1;
        }
    }
    return SealLineOf(pszCapsule, pKey, aszHex[0], aszHex[1], pszLine, pszWhy, cchWhy);
}

/*
 * FormSealLine - DigestSealLine, with this thread's share of the crypto
 * library given back before it returns: the job's thread may end with its
 * process, before the library's own handler for a thread's end runs, and
 * what it keeps for the thread would be lost then.
 */
static int FormSealLine(PCSZ pszCapsuleDir, PCSZ pszCapsule, const SEALKEY *pKey,
                        PSZ pszLine, PSZ pszWhy, size_t cchWhy)
{
    int iRet = DigestSealLine(pszCapsuleDir, pszCapsule, pKey, pszLine, pszWhy, cchWhy);

    OPENSSL_thread_stop();
    return iRet;
}

/*
 * SealLoadKey - see seal.h.  The file is read through the checked door
 * like any other; a byte past SEAL_KEY_MAX is read only to refuse it.
 */
int SealLoadKey(SEALKEY *pKey, PSZ pszWhy, size_t cchWhy)
{
    PCSZ pszPath = getenv(SEAL_KEY_ENV);
    CHAR szShown[CONSOLE_NAME_SIZE];
    PCSZ pszShown;
    FILE *pf;
    size_t cb;

    SealForgetKey(pKey);
    if (pszPath == NULL)
        return 0;
    if (pszPath[0] == '\0') {
        snprintf(pszWhy, cchWhy, SEAL_KEY_ENV " is set but names no key file");
        return 1;
    }
    /* The reason is a console line: the path is shown as the console may
     * show a name. */
    pszShown = ConsoleName(pszPath, szShown, sizeof szShown);
    pf = CrtFopen(pszPath, "rb");
    if (pf == NULL) {
        snprintf(pszWhy, cchWhy, "the key file %s could not be read (%s)", pszShown,
                 strerror(errno));
        return 1;
    }
    cb = fread(pKey->ab, 1, sizeof pKey->ab, pf);
    if (!ferror(pf) && cb == sizeof pKey->ab && fgetc(pf) != EOF)
        cb = sizeof pKey->ab + 1;
    if (ferror(pf)) {
        snprintf(pszWhy, cchWhy, "the key file %s could not be read (%s)", pszShown,
                 strerror(errno != 0 ? errno : EIO));
        cb = 0;
    } else if (cb < SEAL_KEY_MIN) {
        snprintf(pszWhy, cchWhy, "the key file %s holds %u bytes, fewer than %u", pszShown,
                 (unsigned)cb, (unsigned)SEAL_KEY_MIN);
        cb = 0;
    } else if (cb > sizeof pKey->ab) {
        snprintf(pszWhy, cchWhy, "the key file %s holds more than %u bytes", pszShown,
                 (unsigned)SEAL_KEY_MAX);
        cb = 0;
    }
    fclose(pf);
    if (cb == 0) {
        SealForgetKey(pKey);
        return 1;
    }
    pKey->cb = (ULONG)cb;
    pKey->fKeyed = TRUE;
    return 0;
}

/*
 * SealForgetKey - wipes the key where the compiler cannot leave it out.
 */
void SealForgetKey(SEALKEY *pKey)
{
    OPENSSL_cleanse(pKey, sizeof *pKey);
    pKey->fKeyed = FALSE;
    pKey->cb = 0;
}

/*
 * SealWrite - see seal.h.  Written, flushed and put on the disk before the
 * capsule is listed, so that a listed capsule never lacks its seal.
 */
int SealWrite(PCSZ pszCapsuleDir, PCSZ pszCapsule, const SEALKEY *pKey, PSZ pszWhy,
              size_t cchWhy)
{
    CHAR szLine[SEAL_LINE_MAX];
    CHAR szPath[CCHMAXPATH];
    int iErr = 0;
    FILE *pf;

    if (!JoinPath(szPath, pszCapsuleDir, SEAL_FILE_NAME)) {
        snprintf(pszWhy, cchWhy, "the path of the seal is too long");
        return 1;
    }
    if (FormSealLine(pszCapsuleDir, pszCapsule, pKey, szLine, pszWhy, cchWhy) != 0)
        return 1;
    pf = KitFopenPrivate(szPath, "w");
    if (pf == NULL) {
        snprintf(pszWhy, cchWhy, "the seal could not be created (%s)", strerror(errno));
        return 1;
    }
    if (fputs(szLine, pf) == EOF || fflush(pf) != 0 || CrtSyncPath(szPath) != 0)
        iErr = errno != 0 ? errno : EIO;
    if (fclose(pf) != 0 && iErr == 0)
        iErr = errno != 0 ? errno : EIO;
    if (iErr != 0) {
        snprintf(pszWhy, cchWhy, "the seal could not be written (%s)", strerror(iErr));
        DosDelete(szPath);
        return 1;
    }
    return 0;
}

/*
 * ReadSealLine - the seal file pszPath, up to SEAL_LINE_MAX - 1 bytes,
 * into pszLine; *pcch its length.  Returns 0, ENOENT when there is no
 * seal, else the errno of the failed open or read.  A file that does not
 * fit is read only in part, and matches nothing.
 */
static int ReadSealLine(PCSZ pszPath, PSZ pszLine, size_t *pcch)
{
    FILE *pf = CrtFopen(pszPath, "r");
    int iErr = 0;

    *pcch = 0;
    pszLine[0] = '\0';
    if (pf == NULL)
        return errno != 0 ? errno : EIO;
    *pcch = fread(pszLine, 1, SEAL_LINE_MAX - 1, pf);
    if (ferror(pf))
        iErr = errno != 0 ? errno : EIO;
    pszLine[*pcch] = '\0';
    fclose(pf);
    return iErr;
}

/*
 * SealCheck - see seal.h.  Which kind of seal the capsule carries decides
 * the first questions: a keyed one cannot be proven without the key, and
 * with a key only a keyed one proves anything, since anyone can make a
 * plain one.
 */
SEALVERDICT SealCheck(PCSZ pszCapsuleDir, PCSZ pszCapsule, const SEALKEY *pKey,
                      PCSZ pszCsvHex, PCSZ pszRulesHex, PCSZ pszUnread, PSZ pszWhy,
                      size_t cchWhy)
{
    static const CHAR szKeyedHead[] = SEAL_VERSION " " SEAL_KIND_KEYED " ";
    static const CHAR szPlainHead[] = SEAL_VERSION " " SEAL_KIND_PLAIN " ";
    CHAR szPath[CCHMAXPATH];
    CHAR szHave[SEAL_LINE_MAX];
    CHAR szWant[SEAL_LINE_MAX];
    size_t cchHave;
    size_t cchWant;
    BOOL fKeyedSeal;
    int iErr;

    if (!JoinPath(szPath, pszCapsuleDir, SEAL_FILE_NAME)) {
        snprintf(pszWhy, cchWhy, "the path of its seal is too long");
        return SEAL_UNTRUSTED;
    }
    iErr = ReadSealLine(szPath, szHave, &cchHave);
    if (iErr == ENOENT) {
        if (!pKey->fKeyed)
            return SEAL_UNSEALED;
        snprintf(pszWhy, cchWhy, "it has no seal, and " SEAL_KEY_ENV " names a key");
        return SEAL_UNTRUSTED;
    }
    if (iErr != 0) {
        snprintf(pszWhy, cchWhy, "its seal could not be read (%s)", strerror(iErr));
        return SEAL_UNTRUSTED;
    }
    fKeyedSeal = strncmp(szHave, szKeyedHead, sizeof szKeyedHead - 1) == 0;
    if (!fKeyedSeal && strncmp(szHave, szPlainHead, sizeof szPlainHead - 1) != 0) {
        snprintf(pszWhy, cchWhy, "its seal is damaged");
        return SEAL_UNTRUSTED;
    }
    if (fKeyedSeal && !pKey->fKeyed) {
        snprintf(pszWhy, cchWhy, "its seal is keyed, and " SEAL_KEY_ENV " names no key");
        return SEAL_UNTRUSTED;
    }
    if (!fKeyedSeal && pKey->fKeyed) {
        snprintf(pszWhy, cchWhy, "it has no keyed seal, and " SEAL_KEY_ENV " names a key");
        return SEAL_UNTRUSTED;
    }

    if (pszUnread != NULL) {
        snprintf(pszWhy, cchWhy, "%s", pszUnread);
        return SEAL_UNTRUSTED;
    }
    iErr = SealLineOf(pszCapsule, pKey, pszCsvHex, pszRulesHex, szWant, pszWhy, cchWhy);
    OPENSSL_thread_stop();
    if (iErr != 0)
        return SEAL_UNTRUSTED;
    cchWant = strlen(szWant);
    if (cchHave == cchWant && CRYPTO_memcmp(szHave, szWant, cchWant) == 0)
        return SEAL_SOUND;
    if (cchHave != cchWant)
        snprintf(pszWhy, cchWhy, "its seal is damaged");
    else if (fKeyedSeal && strcmp(szHave + cchWant - 2 * SEAL_KEY_ID_LEN - 1,
                                  szWant + cchWant - 2 * SEAL_KEY_ID_LEN - 1) != 0)
        snprintf(pszWhy, cchWhy, "its seal was made with another key");
    else
        snprintf(pszWhy, cchWhy, "its seal does not match its files");
    return SEAL_UNTRUSTED;
}

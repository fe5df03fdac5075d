/*
 * proof.cpp - the capsule is proven against its seal on the very bytes its
 * files are compared with.
 *
 * The rules file is read once, here, for the proof and the added walk
 * alike, and the file list's digest is taken as the change detection reads
 * it, block by block; the seal is judged when that reading has ended.  A
 * proof over a reading of its own would pass a sound file list that
 * something then exchanged for a forged one before the comparison read it.
 *
 * A capsule that cannot be trusted is still compared and every page is
 * written, since its lines may still help; but the changed-files page says
 * why it cannot be trusted, and the run ends as one that compared nothing:
 * a clean page held against a file list that was edited proves nothing.
 */
#include <stdio.h>
#include <string.h>

#include "analyser.h"
#include "rulesfile.h"
#include "seal.h"

SEALKEY keyCheck;
SEALDIGEST digestCsv;

/* The proof under way, between ProveCapsuleBegin and ProveCapsuleEnd. */
static BOOL fProving;
static CHAR szProofDir[512];
static CHAR szRulesHex[SEAL_HEX_SIZE];
static CHAR szRulesWhy[SEAL_WHY_MAX];   /* the rules file could not be read */

/*
 * ProveCapsuleBegin - see analyser.h.  The rules file's digest is taken
 * whether a capsule is proven or not, since its one reading also serves
 * the added walk.
 */
void ProveCapsuleBegin(PCSZ pszCsvPath)
{
    SEALDIGEST digestRules;
    int iErr = 0;
    int cch;

    fProving = FALSE;
    szRulesWhy[0] = '\0';
    SealDigestBegin(&digestRules);
    int iRead = ReadCapsuleRules(pszCsvPath, &digestRules, &iErr);
    BOOL fWhole = SealDigestEnd(&digestRules, szRulesHex);
    if (iRead == RULESFILE_NONE)
        snprintf(szRulesHex, sizeof szRulesHex, "absent");
    else if (iErr != 0)
        snprintf(szRulesWhy, sizeof szRulesWhy, "its %s could not be read (%s)",
                 CAPSULE_RULES_NAME, strerror(iErr));
    else if (!fWhole)
        snprintf(szRulesWhy, sizeof szRulesWhy, "the digest could not be computed");

    cch = snprintf(szProofDir, sizeof szProofDir, "%s\\%s", szStoreDir, szBaseCapsule);
    if (szBaseCapsule[0] == '\0' || cch < 0 || (size_t)cch >= sizeof szProofDir) {
        /* No capsule, or its CSV path is too long, and noted so. */
        SealForgetKey(&keyCheck);
        return;
    }
    SealDigestBegin(&digestCsv);
    fProving = TRUE;
}

/*
 * ProveCapsuleEnd - see analyser.h.  An untrusted capsule gets one line at
 * the end of pfChanged, its name and the reason escaped, and is noted as
 * no comparison.  A capsule from before seals checked without a key, and a
 * file list that does not open (its reader says so), write nothing.
 */
void ProveCapsuleEnd(int iCsvRead, int iCsvErr)
{
    CHAR szCsvHex[SEAL_HEX_SIZE];
    CHAR szUnread[SEAL_WHY_MAX];
    CHAR szWhy[SEAL_WHY_MAX];
    CHAR szNote[SEAL_WHY_MAX + 32];

    if (!fProving)
        return;
    fProving = FALSE;
    BOOL fWhole = SealDigestEnd(&digestCsv, szCsvHex);
    if (iCsvRead == 1) {
        SealForgetKey(&keyCheck);
        return;
    }
    szUnread[0] = '\0';
    if (iCsvRead != 0)
        snprintf(szUnread, sizeof szUnread, "its %s could not be read (%s)", CAPSULE_CSV_NAME,
                 strerror(iCsvErr));
    else if (!fWhole)
        snprintf(szUnread, sizeof szUnread, "the digest could not be computed");
    else if (szRulesWhy[0] != '\0')
        snprintf(szUnread, sizeof szUnread, "%s", szRulesWhy);
    SEALVERDICT verdict = SealCheck(szProofDir, szBaseCapsule, &keyCheck, szCsvHex, szRulesHex,
                                    szUnread[0] != '\0' ? szUnread : NULL, szWhy, sizeof szWhy);
    SealForgetKey(&keyCheck);
    if (verdict != SEAL_UNTRUSTED)
        return;

    PagePuts(pfChanged, "<P>  The capsule ");
    HtmlWriteEscaped(pfChanged, szBaseCapsule);
    PagePuts(pfChanged, " cannot be trusted: ");
    HtmlWriteEscaped(pfChanged, szWhy);
    PagePuts(pfChanged, ".\n");
    snprintf(szNote, sizeof szNote, "cannot be trusted: %s", szWhy);
    NoteNoComparison(szProofDir, szNote);
}

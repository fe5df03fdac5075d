/*
 * proof.cpp - the capsule is proven against its seal before its files are
 * compared with it.
 *
 * A capsule that cannot be trusted is still compared and every page is
 * written, since its lines may still help; but the changed-files page says
 * why it cannot be trusted, and the run ends as one that compared nothing:
 * a clean page held against a file list that was edited proves nothing.
 */
#include <stdio.h>

#include "analyser.h"
#include "seal.h"

SEALKEY keyCheck;

/*
 * ProveCapsule - checks szBaseCapsule of szStoreDir (its folder in 512
 * bytes) with keyCheck, and forgets the key.  An untrusted capsule gets one
 * line at the head of pfChanged, its name and the reason escaped, and is
 * noted as no comparison.  No capsule chosen, a capsule from before seals
 * checked without a key, and a file list that does not open (its reader
 * says so) write nothing.
 */
void ProveCapsule(void)
{
    CHAR szCapsuleDir[512];
    CHAR szWhy[SEAL_WHY_MAX];
    CHAR szNote[SEAL_WHY_MAX + 32];
    int cch;

    if (szBaseCapsule[0] == '\0') {
        SealForgetKey(&keyCheck);
        return;
    }
    cch = snprintf(szCapsuleDir, sizeof szCapsuleDir, "%s\\%s", szStoreDir, szBaseCapsule);
    if (cch < 0 || (size_t)cch >= sizeof szCapsuleDir) {
        SealForgetKey(&keyCheck);
        return;                         /* its CSV path is too long, and noted so */
    }
    SEALVERDICT verdict = SealCheck(szCapsuleDir, szBaseCapsule, &keyCheck, szWhy, sizeof szWhy);
    SealForgetKey(&keyCheck);
    if (verdict != SEAL_UNTRUSTED)
        return;

    PagePuts(pfChanged, "<P>  The capsule ");
    HtmlWriteEscaped(pfChanged, szBaseCapsule);
    PagePuts(pfChanged, " cannot be trusted: ");
    HtmlWriteEscaped(pfChanged, szWhy);
    PagePuts(pfChanged, ".\n");
    snprintf(szNote, sizeof szNote, "cannot be trusted: %s", szWhy);
    NoteNoComparison(szCapsuleDir, szNote);
}

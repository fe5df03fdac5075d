/*
 * rulesfile.cpp - crcrules.txt, written by the agent's job and read by the
 * analyser's added walk.
 *
 * A file that cannot be read whole is never taken in part: a rules file
 * missing its last entries would make the added walk list a left-out
 * folder's files, and one missing its end line may be exactly that.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "capsule.h"
#include "crt.h"
#include "linein.h"
#include "rulesfile.h"

/* The longest line: the longer word, an entry of a path's length, the
 * line feed and the terminator. */
#define RULES_LINE_MAX (sizeof RULES_WORD_INCLUDE + CCHMAXPATH + 2)

/* RulesWriteFile - see rulesfile.h. */
int RulesWriteFile(FILE *pf, const WALKRULES *pRules)
{
    CHAR szEntry[CCHMAXPATH + 1];
    LONG i;

    if (pf == NULL)
        return -1;
    for (i = 0; i < pRules->cEntries; i++) {
        const RULEENTRY *pEntry = &pRules->aEntry[i];
        RulesShowEntry(pEntry, szEntry, sizeof szEntry);
        if (fprintf(pf, "%s%s\n", pEntry->fInclude ? RULES_WORD_INCLUDE : RULES_WORD_IGNORE, szEntry) < 0)
            return -1;
    }
    return fputs(CAPSULE_END_LINE, pf) == EOF ? -1 : 0;
}

/*
 * RulesReadLine - one line of the file (pszLine without its line feed, cch
 * bytes) into pRules.  FALSE, with the reason, for a line that is no rule.
 */
static BOOL RulesReadLine(WALKRULES *pRules, PCSZ pszLine, size_t cch, PCSZ *ppszWhy)
{
    static const size_t cchIgnore = sizeof RULES_WORD_IGNORE - 1;
    static const size_t cchInclude = sizeof RULES_WORD_INCLUDE - 1;

    if (cch > cchIgnore && memcmp(pszLine, RULES_WORD_IGNORE, cchIgnore) == 0)
        return RulesAddEntry(pRules, pszLine + cchIgnore, cch - cchIgnore, FALSE, ppszWhy);
    if (cch > cchInclude && memcmp(pszLine, RULES_WORD_INCLUDE, cchInclude) == 0)
        return RulesAddEntry(pRules, pszLine + cchInclude, cch - cchInclude, TRUE, ppszWhy);
    *ppszWhy = "holds a line that is no rule";
    return FALSE;
}

/* RulesReadFile - see rulesfile.h. */
int RulesReadFile(PCSZ pszPath, WALKRULES *pRules, PCSZ *ppszWhy, int *piErr,
                  SEALDIGEST *pDigest)
{
    static LINEIN rulesIn;              /* 64 KiB: off the stack */
    CHAR  szLine[RULES_LINE_MAX];
    size_t cch;
    BOOL  fEnded = FALSE;
    BOOL  fBad = FALSE;
    FILE *pf;

    *piErr = 0;
    pf = CrtFopen(pszPath, "rb");
    if (pf == NULL) {
        if (errno == ENOENT)
            return RULESFILE_NONE;
        *piErr = errno;
        *ppszWhy = "could not be opened";
        return RULESFILE_BAD;
    }
    LineInStart(&rulesIn, pf, TRUE, pDigest);
    while (!fBad && (cch = LineInRead(&rulesIn, szLine, sizeof szLine)) > 0) {
        if (fEnded) {
            *ppszWhy = "goes on after its end line";
            fBad = TRUE;
        } else if (CapsuleIsEndLine(szLine, cch)) {
            fEnded = TRUE;
        } else if (szLine[cch - 1] != '\n' || memchr(szLine, '\0', cch) != NULL) {
            *ppszWhy = "holds a line too long or cut short";
            fBad = TRUE;
        } else {
            szLine[--cch] = '\0';
            fBad = !RulesReadLine(pRules, szLine, cch, ppszWhy);
        }
    }
    /* The digest covers the whole file, a bad line or not. */
    if (fBad && pDigest != NULL)
        LineInDrain(&rulesIn);
    if (ferror(pf)) {
        *piErr = errno != 0 ? errno : EIO;
        *ppszWhy = "could not be read";
        fBad = TRUE;
    }
    if (!fBad && !fEnded) {
        *ppszWhy = "has no end line";
        fBad = TRUE;
    }
    fclose(pf);
    if (fBad) {
        RulesFree(pRules);
        return RULESFILE_BAD;
    }
    return RULESFILE_READ;
}

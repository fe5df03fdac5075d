/*
 * ignore.cpp - the walk's rules: the ignore list, the extra entries of the
 * environment or of a capsule, and the include entries.
 *
 * A plain entry is plain containment in the lower-cased path relative to
 * the drive's root, so an entry with a "/" matches across exactly one
 * directory boundary ("var/log" is VAR\LOG, but also MYVAR\LOGS), and the
 * marker word leaves out any directory whose path holds it.  That is the
 * built-in list's rule, and it takes folders nobody meant ("tmp" takes
 * etc/tmpfiles.d), which is why an anchored entry exists: it names one
 * folder from the root, and nothing else.
 */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ignore.h"
#include "log.h"

/* Tested in this order; the first one found decides. */
static PCSZ const apszIgnoreList[] = {
    "karvex-ignore",
    "lost+found",
    "home/mozilla/firefox",
    "mozilla/firefox",
    "toolkit45",
    "ibmcpp40",
    "ibmcpp",
    "var/temp",
    "var/log",
    "usr/share",
};

/* The rules RulesUse was given; until then the environment's. */
static WALKRULES rulesUsed;
static BOOL fRulesUsed;

/* IsAnchor - the separators an anchored entry starts with, and splits on. */
static BOOL IsAnchor(CHAR ch)
{
    return ch == '\\' || ch == '/';
}

/* FoldChar - ASCII letters in lower case, as the file system folds names;
 * every other byte as it is. */
static CHAR FoldChar(CHAR ch)
{
    return ch >= 'A' && ch <= 'Z' ? (CHAR)(ch - 'A' + 'a') : ch;
}

/*
 * NormalAnchored - the names of an anchored entry (cch bytes at pch, its
 * first byte a separator) joined by "/" into pszOut (cbOut bytes, at least
 * cch + 1).  FALSE, with the reason, when it names no folder: no name at
 * all, or "." or "..", which no walker path holds.
 */
static BOOL NormalAnchored(const CHAR *pch, size_t cch, PSZ pszOut, PCSZ *ppszWhy)
{
    size_t iOut = 0;
    size_t i = 0;

    while (i < cch) {
        size_t iName;
        while (i < cch && IsAnchor(pch[i]))
            i++;
        if (i >= cch)
            break;
        iName = i;
        while (i < cch && !IsAnchor(pch[i]))
            i++;
        if ((i - iName == 1 && pch[iName] == '.') ||
            (i - iName == 2 && pch[iName] == '.' && pch[iName + 1] == '.')) {
            *ppszWhy = "an entry names a folder by \".\" or \"..\"";
            return FALSE;
        }
        if (iOut > 0)
            pszOut[iOut++] = '/';
        memcpy(pszOut + iOut, pch + iName, i - iName);
        iOut += i - iName;
    }
    pszOut[iOut] = '\0';
    if (iOut == 0) {
        *ppszWhy = "an entry that starts with \\ or / names no folder";
        return FALSE;
    }
    return TRUE;
}

/*
 * RulesAddEntry - see ignore.h.  An entry is matched against paths of
 * CCHMAXPATH bytes at most, so a longer one could never match.
 */
BOOL RulesAddEntry(WALKRULES *pRules, const CHAR *pchEntry, size_t cch, BOOL fInclude, PCSZ *ppszWhy)
{
    CHAR   szEntry[CCHMAXPATH];
    BOOL   fAnchored;
    size_t i;

    if (cch == 0)
        return TRUE;
    if (cch >= sizeof szEntry) {
        *ppszWhy = "an entry is longer than any path";
        return FALSE;
    }
    for (i = 0; i < cch; i++) {
        if ((unsigned char)pchEntry[i] < 0x20 || pchEntry[i] == 0x7f) {
            /* A capsule's rules file keeps one entry a line. */
            *ppszWhy = "an entry holds a control character";
            return FALSE;
        }
    }
    fAnchored = IsAnchor(pchEntry[0]);
    if (fInclude && !fAnchored) {
        *ppszWhy = "an entry does not start with \\ or / (a folder's path from the drive's root)";
        return FALSE;
    }
    if (fAnchored) {
        if (!NormalAnchored(pchEntry, cch, szEntry, ppszWhy))
            return FALSE;
    } else {
        for (i = 0; i < cch; i++)
            szEntry[i] = (CHAR)tolower((unsigned char)pchEntry[i]);
        szEntry[cch] = '\0';
    }

    if (pRules->cEntries == pRules->cMax) {
        LONG cMax = pRules->cMax == 0 ? 8 : pRules->cMax * 2;
        RULEENTRY *a = (RULEENTRY *)realloc(pRules->aEntry, (size_t)cMax * sizeof(RULEENTRY));
        if (a == NULL) {
            *ppszWhy = "there is no memory for its entries";
            return FALSE;
        }
        pRules->aEntry = a;
        pRules->cMax = cMax;
    }
    RULEENTRY *pEntry = &pRules->aEntry[pRules->cEntries];
    pEntry->pszEntry = strdup(szEntry);
    if (pEntry->pszEntry == NULL) {
        *ppszWhy = "there is no memory for its entries";
        return FALSE;
    }
    pEntry->fAnchored = fAnchored;
    pEntry->fInclude = fInclude;
    pRules->cEntries++;
    return TRUE;
}

/*
 * AddEach - the ";"-separated entries of pszValue (NULL: none); with
 * fStopAtBad, FALSE at the first that cannot be taken, else such an entry
 * is passed over.
 */
static BOOL AddEach(WALKRULES *pRules, PCSZ pszValue, BOOL fInclude, BOOL fStopAtBad, PCSZ *ppszWhy)
{
    while (pszValue != NULL && *pszValue != '\0') {
        PCSZ   pszEnd = strchr(pszValue, IGNORE_ENV_SEP);
        size_t cch = pszEnd != NULL ? (size_t)(pszEnd - pszValue) : strlen(pszValue);
        if (!RulesAddEntry(pRules, pszValue, cch, fInclude, ppszWhy) && fStopAtBad)
            return FALSE;
        pszValue = pszEnd != NULL ? pszEnd + 1 : NULL;
    }
    return TRUE;
}

/* RulesAddList - see ignore.h. */
BOOL RulesAddList(WALKRULES *pRules, PCSZ pszValue, BOOL fInclude, PCSZ *ppszWhy)
{
    return AddEach(pRules, pszValue, fInclude, TRUE, ppszWhy);
}

/* RulesFree - see ignore.h. */
void RulesFree(WALKRULES *pRules)
{
    LONG i;

    for (i = 0; i < pRules->cEntries; i++)
        free(pRules->aEntry[i].pszEntry);
    free(pRules->aEntry);
    memset(pRules, 0, sizeof *pRules);
}

/* RulesUse - see ignore.h. */
void RulesUse(WALKRULES *pRules)
{
    RulesFree(&rulesUsed);
    rulesUsed = *pRules;
    memset(pRules, 0, sizeof *pRules);
    fRulesUsed = TRUE;
}

/* RulesFromEnvironment - see ignore.h. */
BOOL RulesFromEnvironment(PCSZ *ppszVar, PCSZ *ppszWhy)
{
    WALKRULES rules = {NULL, 0, 0};

    *ppszVar = IGNORE_ENV_NAME;
    if (AddEach(&rules, getenv(IGNORE_ENV_NAME), FALSE, TRUE, ppszWhy)) {
        *ppszVar = INCLUDE_ENV_NAME;
        if (AddEach(&rules, getenv(INCLUDE_ENV_NAME), TRUE, TRUE, ppszWhy)) {
            RulesUse(&rules);
            return TRUE;
        }
    }
    RulesFree(&rules);
    return FALSE;
}

/*
 * EnvironmentRules - the environment's rules without the entries that
 * cannot be taken, for a process that never chose its rules.  The
 * initialisation of a local static is done once even when two threads get
 * there together.
 */
static WALKRULES EnvironmentRules(void)
{
    WALKRULES rules = {NULL, 0, 0};
    PCSZ      pszWhy;

    AddEach(&rules, getenv(IGNORE_ENV_NAME), FALSE, FALSE, &pszWhy);
    AddEach(&rules, getenv(INCLUDE_ENV_NAME), TRUE, FALSE, &pszWhy);
    return rules;
}

/* RulesInUse - see ignore.h. */
const WALKRULES *RulesInUse(void)
{
    static const WALKRULES rulesEnv = EnvironmentRules();

    return fRulesUsed ? &rulesUsed : &rulesEnv;
}

/* RulesShowEntry - see ignore.h. */
void RulesShowEntry(const RULEENTRY *pEntry, PSZ pszText, size_t cch)
{
    snprintf(pszText, cch, "%s%s", pEntry->fAnchored ? "/" : "", pEntry->pszEntry);
}

/*
 * AtOrBelow - TRUE when the relative path pszRel is the anchored path
 * pszAnchor or lies below it, names compared as the file system compares
 * them.
 */
static BOOL AtOrBelow(PCSZ pszRel, PCSZ pszAnchor)
{
    size_t i;

    for (i = 0; pszAnchor[i] != '\0'; i++)
        if (FoldChar(pszRel[i]) != FoldChar(pszAnchor[i]))
            return FALSE;
    return pszRel[i] == '\0' || pszRel[i] == '/';
}

/*
 * IgnoreListMatch - the first ignore entry that takes the relative path
 * pszRel ("var/log", at most CCHMAXPATH bytes with the terminator): the
 * built-in list, then the extra entries, in order; NULL when none does.
 * The path is lower-cased into a CCHMAXPATH buffer for the plain entries.
 * *pfAnchored says which kind took it.
 */
static PCSZ IgnoreListMatch(PCSZ pszRel, BOOL *pfAnchored)
{
    const WALKRULES *pRules = RulesInUse();
    CHAR   szRel[CCHMAXPATH];
    size_t i;

    *pfAnchored = FALSE;
    for (i = 0; pszRel[i] != '\0' && i < sizeof(szRel) - 1; i++)
        szRel[i] = (CHAR)tolower((unsigned char)pszRel[i]);
    szRel[i] = '\0';
    for (i = 0; i < sizeof(apszIgnoreList) / sizeof(apszIgnoreList[0]); i++) {
        if (strstr(szRel, apszIgnoreList[i]) != NULL)
            return apszIgnoreList[i];
    }
    for (i = 0; i < (size_t)pRules->cEntries; i++) {
        const RULEENTRY *pEntry = &pRules->aEntry[i];
        if (pEntry->fInclude)
            continue;
        if (pEntry->fAnchored ? AtOrBelow(pszRel, pEntry->pszEntry)
                              : strstr(szRel, pEntry->pszEntry) != NULL) {
            *pfAnchored = pEntry->fAnchored;
            return pEntry->pszEntry;
        }
    }
    return NULL;
}

/*
 * IgnoreListLeavesOut - see ignore.h.  The left-out line names the entry
 * that matched, since containment also takes folders nobody meant
 * ("myvar/logs" holds "var/log"), and the user must be able to see them.
 */
BOOL IgnoreListLeavesOut(PCSZ pszSource)
{
    CHAR   szWhy[CCHMAXPATH + 16];          /* ignore list "<entry>" */
    size_t cchSource = strlen(pszSource);
    BOOL   fAnchored;
    PCSZ   pszEntry = IgnoreListMatch(cchSource > 3 ? pszSource + 3 : "", &fAnchored);

    if (pszEntry == NULL)
        return FALSE;
    snprintf(szWhy, sizeof(szWhy), "ignore list \"%s%s\"", fAnchored ? "/" : "", pszEntry);
    LogLeftOut(szWhy, pszSource, cchSource, NULL);
    return TRUE;
}

/* RulesWalkHidden - see ignore.h. */
BOOL RulesWalkHidden(PCSZ pszSource)
{
    const WALKRULES *pRules = RulesInUse();
    size_t cchSource = strlen(pszSource);
    PCSZ   pszRel = cchSource > 3 ? pszSource + 3 : "";
    LONG   i;

    for (i = 0; i < pRules->cEntries; i++) {
        const RULEENTRY *pEntry = &pRules->aEntry[i];
        if (!pEntry->fInclude)
            continue;
        /* At or below the included folder, or on the way to it. */
        if (AtOrBelow(pszRel, pEntry->pszEntry) || (pszRel[0] != '\0' && AtOrBelow(pEntry->pszEntry, pszRel)))
            return TRUE;
    }
    return FALSE;
}

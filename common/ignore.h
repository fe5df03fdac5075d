/*
 * ignore.h - the walk's rules: the directories that a walk of the boot
 * drive leaves out (the agent's capsule, and any later walk that must see
 * the drive as the capsule saw it), and the hidden or system ones it walks
 * all the same.
 *
 * The built-in ignore list comes first; then the extra entries, from the
 * environment (KARVEX_IGNORE, KARVEX_INCLUDE, each ";"-separated) or from
 * a capsule's rules file (rulesfile.cpp).  Two kinds of entry:
 *
 *   plain     "tmp", "var/cache": lower-cased and found anywhere in the
 *             lower-cased path below the drive's root, as the built-in
 *             entries are (ignore entries only);
 *   anchored  "\tmp", "/var/cache": one folder by its path from the root,
 *             names compared without regard to ASCII case as the file
 *             system compares them; it and everything below it.
 *
 * An ignore entry leaves its folders out.  An include entry (anchored
 * only) names a folder that is walked although hidden or system, with
 * everything below it; the hidden or system folders on the way to it are
 * entered too, so that it can be reached.  Ignore entries apply inside.
 * Empty entries are dropped: an empty one would be found in every path and
 * leave the whole drive out.
 */
#ifndef KARVEX_IGNORE_H
#define KARVEX_IGNORE_H

#include <stddef.h>
#include "os2def.h"

#define IGNORE_ENV_NAME  "KARVEX_IGNORE"
#define INCLUDE_ENV_NAME "KARVEX_INCLUDE"
#define IGNORE_ENV_SEP   ';'

/* One extra entry: its text in the form it is matched in (plain: lower
 * case; anchored: the names below the root joined by "/", no separator at
 * either end). */
typedef struct _RULEENTRY {
    PSZ  pszEntry;
    BOOL fAnchored;
    BOOL fInclude;
} RULEENTRY;

/* The extra entries of one walk, in the order given; all on the heap.
 * A zeroed record is the empty set of rules. */
typedef struct _WALKRULES {
    RULEENTRY *aEntry;
    LONG       cEntries;
    LONG       cMax;
} WALKRULES;

/* Adds one entry of cch bytes at pchEntry.  TRUE when it was added or was
 * empty (dropped); FALSE with *ppszWhy saying why it cannot be taken: it
 * holds a control character, an include entry is not anchored, an
 * anchored one names no folder (only separators, or "." or ".."), it is
 * longer than a path, or there was no memory. */
BOOL RulesAddEntry(WALKRULES *pRules, const CHAR *pchEntry, size_t cch, BOOL fInclude, PCSZ *ppszWhy);
/* Every ";"-separated entry of pszValue; FALSE at the first that cannot
 * be taken (the rules then hold the entries before it). */
BOOL RulesAddList(WALKRULES *pRules, PCSZ pszValue, BOOL fInclude, PCSZ *ppszWhy);
void RulesFree(WALKRULES *pRules);

/* The rules of every later walk of the process: the process keeps
 * *pRules (the caller's record is left empty) and frees the rules it had.
 * Called only while no walk runs.  Until the first call the rules are
 * those of the environment, read at the first match, without its bad
 * entries. */
void RulesUse(WALKRULES *pRules);
/* Reads KARVEX_IGNORE and KARVEX_INCLUDE and uses them (RulesUse).  FALSE
 * when an entry cannot be taken: *ppszVar names the variable, *ppszWhy
 * says why, and the rules in use are not changed. */
BOOL RulesFromEnvironment(PCSZ *ppszVar, PCSZ *ppszWhy);
/* The rules in use. */
const WALKRULES *RulesInUse(void);
/* An entry as a user writes it: a plain one as it is matched, an anchored
 * one with "/" in front.  At most cch bytes. */
void RulesShowEntry(const RULEENTRY *pEntry, PSZ pszText, size_t cch);

/* TRUE when the rules in use leave out the folder pszSource, the walker's
 * full path of it without a trailing separator (its first three
 * characters, the drive and the root backslash, are not matched); such a
 * folder is named on standard error with the entry that took it.  At most
 * CCHMAXPATH bytes with the terminator. */
BOOL IgnoreListLeavesOut(PCSZ pszSource);

/* TRUE when the hidden or system folder pszSource (as above) is walked
 * all the same: an include entry names it, a folder above it, or one
 * below it. */
BOOL RulesWalkHidden(PCSZ pszSource);

#endif

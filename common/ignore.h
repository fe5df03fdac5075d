/*
 * ignore.h - the ignore list: the directories that a walk of the boot
 * drive leaves out (the agent's capsule, and any later walk that must see
 * the drive as the capsule saw it).
 *
 * The built-in list comes first; then the entries of the environment
 * variable KARVEX_IGNORE, separated by ";", lower-cased, for an
 * administrator's own tree (a Linux root's tmp, var/cache, run).  Empty
 * entries are dropped: an empty one would be found in every path and leave
 * the whole drive out.  The variable is read once, at the first match.
 */
#ifndef KARVEX_IGNORE_H
#define KARVEX_IGNORE_H

#include "os2def.h"

#define IGNORE_ENV_NAME "KARVEX_IGNORE"
#define IGNORE_ENV_SEP  ';'

/* TRUE when the ignore list leaves out the folder pszSource, the walker's
 * full path of it without a trailing separator (its first three
 * characters, the drive and the root backslash, are not matched); such a
 * folder is named on standard error with the entry that took it.  At most
 * CCHMAXPATH bytes with the terminator. */
BOOL IgnoreListLeavesOut(PCSZ pszSource);

#endif

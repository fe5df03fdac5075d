/*
 * ignore.h - the ignore list: the directories that a walk of the boot
 * drive leaves out (the agent's capsule, and any later walk that must see
 * the drive as the capsule saw it).
 */
#ifndef KARVEX_IGNORE_H
#define KARVEX_IGNORE_H

#include "os2def.h"

/* The first entry of the ignore list that the relative path pszRel holds,
 * compared after lower-casing pszRel; NULL when none does.  pszRel is the
 * directory's path below the drive's root ("var/log"), at most CCHMAXPATH
 * bytes with the terminator. */
PCSZ IgnoreListMatch(PCSZ pszRel);

#endif

/*
 * rulesfile.h - a capsule's rules file, crcrules.txt beside its
 * crcdata.csv: the extra entries the walk of that capsule used, so that a
 * later walk of the drive (os2karvex --added) sees it as the capsule saw
 * it, whatever the environment of the later run.
 *
 * A text file (CR LF on disk), one entry a line, in the order the walk
 * tested them, then the end line:
 *
 *   ignore <entry>       KARVEX_IGNORE's, as matched ("tmp", "/var/cache")
 *   include <entry>      KARVEX_INCLUDE's ("/root/.ssh")
 *   [END]
 *
 * The format is written down in karvex-capsule(5).
 */
#ifndef KARVEX_RULESFILE_H
#define KARVEX_RULESFILE_H

#include <stdio.h>
#include "os2def.h"
#include "ignore.h"
#include "seal.h"

#define RULES_WORD_IGNORE  "ignore "
#define RULES_WORD_INCLUDE "include "

/* Writes every entry of pRules and the end line; what the last write
 * returned, negative when a write failed (a null stream gives -1). */
int RulesWriteFile(FILE *pf, const WALKRULES *pRules);

/* What RulesReadFile found. */
#define RULESFILE_READ    0         /* read whole into the rules */
#define RULESFILE_NONE    1         /* there is no such file */
#define RULESFILE_BAD     2         /* it could not be read whole */

/* Reads the rules file pszPath into *pRules (empty on entry), each byte
 * read, to the file's end, also given to pDigest when it is not NULL.  For
 * RULESFILE_BAD, *ppszWhy says why ("has no end line") and *pRules is
 * empty again; iErr in *piErr when a call failed (the digest is then not
 * of the whole file), else 0. */
int RulesReadFile(PCSZ pszPath, WALKRULES *pRules, PCSZ *ppszWhy, int *piErr,
                  SEALDIGEST *pDigest);

#endif

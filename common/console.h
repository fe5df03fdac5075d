/*
 * console.h - names as the console shows them.
 *
 * A file name is outside input: it may hold any byte but the separators,
 * and a terminal takes some bytes as commands (ESC starts a sequence that
 * can set the window's title or move the cursor, BEL rings, CR rewrites the
 * line).  So wherever a name reaches standard output or standard error, its
 * bytes below 0x20 and 0x7F are shown as "\xHH"; every other byte, the
 * backslash of an OS/2 path among them, stays as it is.  The CSV and the
 * report pages keep the name's bytes.
 */
#ifndef KARVEX_CONSOLE_H
#define KARVEX_CONSOLE_H

#include <stddef.h>
#include "os2def.h"

/* Room for any path of CCHMAXPATH bytes shown with every byte escaped. */
#define CONSOLE_NAME_SIZE (4 * CCHMAXPATH + 1)

/* pszName itself when it holds no byte the console would take as a
 * command, which costs one scan and no copy; otherwise its escaped form in
 * pszShown (cbShown bytes), cut before the first byte whose form would not
 * fit. */
PCSZ ConsoleName(PCSZ pszName, PSZ pszShown, size_t cbShown);

/* Prints pszFormat to standard output with its one "%s" the name pszName
 * as ConsoleName shows it, in one call, so that a line of the walk is never
 * split by another thread's line.  The shown copy lives in this call's own
 * frame, not in the caller's: the walk calls it at every level of its
 * recursion. */
void ConsolePrintName(PCSZ pszFormat, PCSZ pszName);

/* ConsolePrintName with the format "%s" and chEnd (a line feed, or the
 * check's carriage return), byte for byte, for a name whose length is
 * known: pszName[cchName] is its terminator.  One write, as there. */
void ConsolePutLine(PCSZ pszName, size_t cchName, CHAR chEnd);

#endif

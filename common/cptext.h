/*
 * cptext.h - the texts that an OS/2 system keeps in its code page (866)
 * rather than in plain ASCII: the analyser's shade blocks (byte 0xB2 each),
 * the desktop folder's name and the agent walker's Russian console line.
 *
 * This host's code page is UTF-8 and this file is UTF-8, so the literals
 * below come out as UTF-8 bytes.  A build for code page 866 replaces this
 * one file (the same names, spelled as code page 866 bytes) and nothing else.
 */
#ifndef KARVEX_CPTEXT_H
#define KARVEX_CPTEXT_H

/* Three dark-shade blocks that open the analyser's banner. */
#define CPTEXT_BANNER_PREFIX    "▓▓▓"

/* The folder the disk-space page scans for large files; ends in a backslash. */
#define CPTEXT_DESKTOP_DIR      "E:\\Рабочий стол\\"

/* The agent walker's line for a target directory that does not exist, with
 * the target path as its one %s ("creating directory" in Russian). */
#define CPTEXT_MISSING_TARGET   "X: Создаем каталог: %s\n"

#endif

/*
 * crt.h - the C runtime as the kit uses it on OS/2: file opens and stat on
 * OS/2 paths, text-mode streams, and a thread start with a given stack size.
 *
 * Streams are ordinary stdio streams once open, so the kit reads and writes
 * them with fprintf, fgets, fgetc, rewind, fflush and fclose as usual.
 * Text mode is OS/2's: every line feed written is stored as CR LF, and CR LF
 * read back arrives as a line feed alone.  A "b" in the mode passes bytes
 * unchanged.  Standard output and standard error stay the host's.
 */
#ifndef KARVEX_CRT_H
#define KARVEX_CRT_H

#include <stdio.h>
#include "os2def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* fopen on an OS/2 path; the modes "r", "w", "a", with "b" and "+" as usual.
 * Returns NULL (errno set) when the path cannot be resolved or opened.  A
 * folder never opens (EISDIR), and a read-only open ("r", "rb") opens only a
 * file: a named pipe, socket or device gives EACCES without waiting. */
FILE *CrtFopen(PCSZ pszPath, PCSZ pszMode);

#define CRT_S_IFMT   0xF000
#define CRT_S_IFDIR  0x4000
#define CRT_S_IFREG  0x8000

/* A host's <sys/stat.h> may define st_mtime as a macro; the kit never
 * includes it, but the layer's own sources do, in either order. */
#pragma push_macro("st_mtime")
#undef st_mtime
typedef struct _CRTSTAT {
    ULONG    st_mode;       /* CRT_S_IFDIR or CRT_S_IFREG, and permission bits */
    LONGLONG st_size;
    LONGLONG st_mtime;
    ULONGLONG st_dev;       /* with st_ino, the file itself, however its path */
    ULONGLONG st_ino;       /* is spelled: two paths name one file when both match */
} CRTSTAT;
#pragma pop_macro("st_mtime")

/* stat on an OS/2 path: 0 on success, -1 when it cannot be reached. */
int CrtStat(PCSZ pszPath, CRTSTAT *pStat);

/* Starts pfnStart(pArg) on a new detached thread whose stack holds at least
 * cbStack bytes; pStack is ignored, as the OS/2 runtime allows.  Returns the
 * thread's ordinal, or -1 when it could not be started. */
int _beginthread(void (*pfnStart)(void *), void *pStack, unsigned cbStack, void *pArg);

/* Has the system put what was written to a file or directory on the disk:
 * a file's data (flush its streams first), a directory's entries, so that
 * the files created in it survive a crash.  0 on success, -1 (errno set). */
int CrtSyncPath(PCSZ pszPath);

/* rename on OS/2 paths: pszOld takes the name pszNew in one step, replacing
 * a file of that name, so that no moment shows pszNew half-written or
 * missing.  Both on one drive.  0 on success, -1 (errno set). */
int CrtRename(PCSZ pszOld, PCSZ pszNew);

/* Cuts the file pszPath (an OS/2 path) back to cbSize bytes, as the C
 * runtime's chsize does; for undoing an append that failed part way, which
 * must not leave a broken line behind.  Needs no room on the disk.  0 on
 * success, -1 (errno set). */
int CrtTruncatePath(PCSZ pszPath, LONGLONG cbSize);

#ifdef __cplusplus
}
#endif

#endif /* KARVEX_CRT_H */

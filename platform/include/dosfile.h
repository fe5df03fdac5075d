/*
 * dosfile.h - file handles of the Control Program: DosOpen, DosRead,
 * DosSetFilePtrL and DosClose, for reading existing files without a C
 * runtime stream.
 *
 * The kit reads whole drives; its read-ahead workers read through handles,
 * so that a dozen threads opening small files share no stream bookkeeping
 * and each reads straight into its own buffer.  Only what reading needs is
 * provided: DosOpen opens an existing file for reading and refuses to
 * create, replace or write (ERROR_INVALID_PARAMETER).
 */
#ifndef KARVEX_DOSFILE_H
#define KARVEX_DOSFILE_H

#include "os2def.h"
#include "doscalls.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef HFILE *PHFILE;
typedef LONGLONG *PLONGLONG;

/* fsOpenFlags: what to do when the file exists, and when it does not. */
#define OPEN_ACTION_FAIL_IF_EXISTS      0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS      0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS   0x0002
#define OPEN_ACTION_FAIL_IF_NEW         0x0000
#define OPEN_ACTION_CREATE_IF_NEW       0x0010

/* fsOpenMode: access, sharing and hints. */
#define OPEN_ACCESS_READONLY            0x0000
#define OPEN_ACCESS_WRITEONLY           0x0001
#define OPEN_ACCESS_READWRITE           0x0002
#define OPEN_SHARE_DENYREADWRITE        0x0010
#define OPEN_SHARE_DENYWRITE            0x0020
#define OPEN_SHARE_DENYREAD             0x0030
#define OPEN_SHARE_DENYNONE             0x0040
#define OPEN_FLAGS_NOINHERIT            0x0080
#define OPEN_FLAGS_SEQUENTIAL           0x0100   /* read from start to end */
#define OPEN_FLAGS_RANDOM               0x0200

/* *pulAction after DosOpen. */
#define FILE_EXISTED    0x0001

/* DosSetFilePtrL methods. */
#define FILE_BEGIN      0
#define FILE_CURRENT    1
#define FILE_END        2

/* Opens the existing file pszFileName (an OS/2 path) for reading:
 * fsOpenFlags OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW, an
 * OPEN_ACCESS_READONLY mode with any sharing and hint bits; cbFile,
 * ulAttribute and peaop2 are not used.  A folder does not open
 * (ERROR_ACCESS_DENIED); a missing file gives ERROR_FILE_NOT_FOUND or
 * ERROR_PATH_NOT_FOUND. */
APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2);

/* Reads up to cbRead bytes; *pcbActual is 0 at end of file. */
APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);

/* Moves the file pointer by ib from the start, the current place or the
 * end; *pibActual (may be NULL) gets the new place. */
APIRET DosSetFilePtrL(HFILE hFile, LONGLONG ib, ULONG method, PLONGLONG pibActual);

APIRET DosClose(HFILE hFile);

#ifdef __cplusplus
}
#endif

#endif /* KARVEX_DOSFILE_H */

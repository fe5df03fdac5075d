/*
 * dosfile.h - file handles of the Control Program: DosOpen, DosRead,
 * DosSetFilePtrL and DosClose, for reading existing files without a C
 * runtime stream.
 *
 * The kit reads whole drives; its read-ahead workers read through handles,
 * so that a dozen threads opening small files share no stream bookkeeping
 * and each reads straight into its own buffer.  A file the kit appends to
 * while other processes may too (the capsule list) is opened for writing,
 * locked for the append and its undo (DosSetFileLocks), cut back
 * (DosSetFileSize) and put on the disk (DosResetBuffer) through a handle.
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
#define FILE_CREATED    0x0002
#define FILE_TRUNCATED  0x0003

/* ulAttribute of a new file. */
#define FILE_NORMAL     0x0000

#define ERROR_LOCK_VIOLATION        33
#define ERROR_OPEN_FAILED           110

/* DosSetFilePtrL methods. */
#define FILE_BEGIN      0
#define FILE_CURRENT    1
#define FILE_END        2

/* Opens pszFileName (an OS/2 path).  For reading (OPEN_ACCESS_READONLY)
 * only an existing file: fsOpenFlags OPEN_ACTION_OPEN_IF_EXISTS |
 * OPEN_ACTION_FAIL_IF_NEW.  For writing (OPEN_ACCESS_WRITEONLY or
 * READWRITE) any of the actions, *pulAction saying which was taken
 * (FILE_EXISTED, FILE_CREATED, FILE_TRUNCATED); an existing file's
 * contents stay unless it is replaced.  Sharing and hint bits are taken;
 * cbFile, ulAttribute and peaop2 are not used.  A folder does not open
 * (ERROR_ACCESS_DENIED), nor for writing a link, pipe or device at the
 * name (ERROR_PATH_NOT_FOUND for a link, ERROR_ACCESS_DENIED for the
 * rest); a missing file gives ERROR_FILE_NOT_FOUND (ERROR_OPEN_FAILED
 * with OPEN_ACTION_FAIL_IF_NEW for writing) or ERROR_PATH_NOT_FOUND. */
APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2);

/* Reads up to cbRead bytes; *pcbActual is 0 at end of file. */
APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);

/* Moves the file pointer by ib from the start, the current place or the
 * end; *pibActual (may be NULL) gets the new place. */
APIRET DosSetFilePtrL(HFILE hFile, LONGLONG ib, ULONG method, PLONGLONG pibActual);

APIRET DosClose(HFILE hFile);

/* A byte range of a file, for DosSetFileLocks. */
typedef struct _FILELOCK {
    LONG lOffset;
    LONG lRange;
} FILELOCK;
typedef FILELOCK *PFILELOCK;

/* flags of DosSetFileLocks: a shared lock (readers), and both steps at once. */
#define LOCK_SHARED     0x0001
#define LOCK_ATOMIC     0x0002

/* Unlocks *pflUnlock (may be NULL), then locks *pflLock (may be NULL),
 * waiting up to ulTimeout milliseconds (SEM_INDEFINITE_WAIT for ever)
 * while another open of the file, in this process or another, holds a
 * lock on the range: ERROR_LOCK_VIOLATION when the time runs out.  An
 * exclusive lock needs write access.  The lock belongs to the open file,
 * and goes with its last handle. */
APIRET DosSetFileLocks(HFILE hFile, PFILELOCK pflUnlock, PFILELOCK pflLock, ULONG ulTimeout,
                       ULONG flags);

/* Makes the file cbSize bytes long (cut or extended with zeros). */
APIRET DosSetFileSize(HFILE hFile, ULONG cbSize);

/* Puts what was written through the handle on the disk. */
APIRET DosResetBuffer(HFILE hFile);

#ifdef __cplusplus
}
#endif

#endif /* KARVEX_DOSFILE_H */

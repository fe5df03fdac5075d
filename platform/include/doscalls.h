/*
 * doscalls.h - the Control Program interface (the DOSCALLS functions) that
 * the kit uses: drives, paths, attributes, directory search, path
 * information, directories, copies, time, file-system and system values,
 * threads and semaphores, handle writes and the process information block.
 *
 * Paths are OS/2 paths: an optional drive letter and colon, "\" or "/" as
 * separators in any mix, at most CCHMAXPATH bytes with the terminator.
 * Drive letters map onto host folders through OS2_DRIVE_<L> (C: defaults to
 * the host root); OS2_BOOT_DRIVE names the boot drive (default C; a
 * setting that is not one letter gives QSV_BOOT_DRIVE 0, no drive).
 */
#ifndef KARVEX_DOSCALLS_H
#define KARVEX_DOSCALLS_H

#include "os2def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- File attributes ------------------------------------------------- */
#define FILE_NORMAL     0x0000
#define FILE_READONLY   0x0001
#define FILE_HIDDEN     0x0002
#define FILE_SYSTEM     0x0004
#define FILE_DIRECTORY  0x0010
#define FILE_ARCHIVED   0x0020

/* "Must have" bits: the high byte of a search's attribute mask. */
#define MUST_HAVE_READONLY  (FILE_READONLY << 8)
#define MUST_HAVE_HIDDEN    (FILE_HIDDEN << 8)
#define MUST_HAVE_SYSTEM    (FILE_SYSTEM << 8)
#define MUST_HAVE_DIRECTORY (FILE_DIRECTORY << 8)
#define MUST_HAVE_ARCHIVED  (FILE_ARCHIVED << 8)

/* ---- Dates and times in directory records ----------------------------- */
typedef struct _FDATE {
    USHORT usDate;          /* day 0-4, month 5-8, years since 1980 9-15 */
} FDATE;

typedef struct _FTIME {
    USHORT usTime;          /* two-second units 0-4, minutes 5-10, hours 11-15 */
} FTIME;

/* ---- Directory search ------------------------------------------------ */
#define HDIR_SYSTEM   1
#define HDIR_CREATE   ((HDIR)-1)

#define FIL_STANDARD   1
#define FIL_QUERYEASIZE 2
#define FIL_STANDARDL  11

typedef struct _FILEFINDBUF3 {
    ULONG oNextEntryOffset;
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
    UCHAR cchName;
    CHAR  achName[CCHMAXPATHCOMP];
} FILEFINDBUF3, *PFILEFINDBUF3;

/*
 * DosFindFirst - open a search for the entries matching pszFileSpec (OS/2
 * wildcards * and ?, without regard to case).  *phdir is HDIR_SYSTEM or
 * HDIR_CREATE (a new handle is stored back).  Up to *pcFileNames entries per
 * call, as many as cbBuf holds, each entry's oNextEntryOffset the distance to
 * the next (each begins on a ULONG's boundary), the last one's 0;
 * *pcFileNames is set to the count stored.  cbBuf must hold the first
 * entry's fixed part, its name and the terminator, else
 * ERROR_BUFFER_OVERFLOW.
 * Returns ERROR_NO_MORE_FILES at the end or when nothing matches,
 * ERROR_PATH_NOT_FOUND for a missing directory.
 */
APIRET DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute,
                    PVOID pfindbuf, ULONG cbBuf, PULONG pcFileNames,
                    ULONG ulInfoLevel);
APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbBuf, PULONG pcFileNames);
APIRET DosFindClose(HDIR hDir);

/* ---- Path information ------------------------------------------------ */
typedef struct _FILESTATUS3 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
} FILESTATUS3, *PFILESTATUS3;

#pragma pack(push, 4)
typedef struct _FILESTATUS3L {
    FDATE    fdateCreation;
    FTIME    ftimeCreation;
    FDATE    fdateLastAccess;
    FTIME    ftimeLastAccess;
    FDATE    fdateLastWrite;
    FTIME    ftimeLastWrite;
    LONGLONG cbFile;
    LONGLONG cbFileAlloc;
    ULONG    attrFile;
} FILESTATUS3L, *PFILESTATUS3L;
#pragma pack(pop)

/*
 * DosQueryPathInfo - FIL_STANDARD fills a FILESTATUS3 (32-bit sizes, clamped
 * to 0xFFFFFFFF for larger files), FIL_STANDARDL a FILESTATUS3L (64-bit
 * sizes).  cbInfoBuf smaller than the record gives ERROR_BUFFER_OVERFLOW.
 */
APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel,
                        PVOID pInfoBuf, ULONG cbInfoBuf);

/* ---- Directories and copies ------------------------------------------ */
typedef struct _EAOP2 *PEAOP2;   /* extended attributes: the kit passes none */

/* One level; ERROR_PATH_NOT_FOUND without the parent, ERROR_ACCESS_DENIED
 * when an entry of that name exists.  Mode 0777 less the umask. */
APIRET DosCreateDir(PCSZ pszDirName, PEAOP2 peaop2);

#define DCPY_EXISTING 0x0001
#define DCPY_APPEND   0x0002
#define DCPY_FAILEAS  0x0004

/* Copies one file's data.  With DCPY_EXISTING an existing target is replaced
 * as a whole (never left half-written); without it an existing target gives
 * ERROR_ACCESS_DENIED.  A missing source gives ERROR_FILE_NOT_FOUND. */
APIRET DosCopy(PCSZ pszSource, PCSZ pszTarget, ULONG ulOption);

/* Removes one file.  ERROR_FILE_NOT_FOUND when it is missing
 * (ERROR_PATH_NOT_FOUND without its folder), ERROR_ACCESS_DENIED for a
 * folder. */
APIRET DosDelete(PCSZ pszFile);

/* ---- Date and time --------------------------------------------------- */
typedef struct _DATETIME {
    UCHAR  hours;
    UCHAR  minutes;
    UCHAR  seconds;
    UCHAR  hundredths;
    UCHAR  day;
    UCHAR  month;
    USHORT year;
    SHORT  timezone;
    UCHAR  weekday;
} DATETIME, *PDATETIME;

APIRET DosGetDateTime(PDATETIME pdt);       /* local time */
APIRET DosSleep(ULONG msec);                /* gives up the processor for msec */

/* The high-resolution timer: a count that only grows, DosTmrQueryFreq ticks
 * a second, from an arbitrary start.  ERROR_INVALID_PARAMETER for a null
 * pointer. */
typedef struct _QWORD {
    ULONG ulLo;
    ULONG ulHi;
} QWORD, *PQWORD;

APIRET DosTmrQueryFreq(PULONG pulTmrFreq);
APIRET DosTmrQueryTime(PQWORD pqwTmrTime);

/* ---- File-system information ----------------------------------------- */
#define FSIL_ALLOC   1
#define FSIL_VOLSER  2

typedef struct _FSALLOCATE {
    ULONG  idFileSystem;
    ULONG  cSectorUnit;     /* sectors per allocation unit */
    ULONG  cUnit;           /* allocation units in all */
    ULONG  cUnitAvail;      /* free allocation units */
    USHORT cbSector;        /* bytes per sector */
} FSALLOCATE, *PFSALLOCATE;

/* ulDiskNum: 0 the current drive, 1 A:, 2 B:, 3 C: ...  The space is what an
 * unprivileged user may take; units grow when a count would pass 32 bits. */
APIRET DosQueryFSInfo(ULONG ulDiskNum, ULONG ulInfoLevel,
                      PVOID pBuf, ULONG cbBuf);

/* ---- System values --------------------------------------------------- */
#define QSV_MAX_PATH_LENGTH        1
#define QSV_MAX_TEXT_SESSIONS      2
#define QSV_MAX_PM_SESSIONS        3
#define QSV_MAX_VDM_SESSIONS       4
#define QSV_BOOT_DRIVE             5
#define QSV_DYN_PRI_VARIATION      6
#define QSV_MAX_WAIT               7
#define QSV_MIN_SLICE              8
#define QSV_MAX_SLICE              9
#define QSV_PAGE_SIZE             10
#define QSV_VERSION_MAJOR         11
#define QSV_VERSION_MINOR         12
#define QSV_VERSION_REVISION      13
#define QSV_MS_COUNT              14
#define QSV_TIME_LOW              15
#define QSV_TIME_HIGH             16
#define QSV_TOTPHYSMEM            17
#define QSV_TOTRESMEM             18
#define QSV_TOTAVAILMEM           19
#define QSV_MAXPRMEM              20
#define QSV_MAXSHMEM              21
#define QSV_TIMER_INTERVAL        22
#define QSV_MAX_COMP_LENGTH       23
#define QSV_FOREGROUND_FS_SESSION 24
#define QSV_FOREGROUND_PROCESS    25
#define QSV_NUMPROCESSORS         26
#define QSV_MAXHPRMEM             27
#define QSV_MAXHSHMEM             28
#define QSV_MAXPROCESSES          29
#define QSV_VIRTUALADDRESSLIMIT   30
#define QSV_INT10ENABLED          31
#define QSV_MAX                   QSV_INT10ENABLED

/* Fills one ULONG per index from ulStart to ulLast.  A range outside 1..QSV_MAX
 * gives ERROR_INVALID_PARAMETER, a buffer too small ERROR_BUFFER_OVERFLOW. */
APIRET DosQuerySysInfo(ULONG ulStart, ULONG ulLast, PVOID pBuf, ULONG cbBuf);

/* ---- Threads ---------------------------------------------------------- */
/*
 * A thread's id (TID) is its ordinal: 1 for the main thread, then 2, 3, ...
 * in the order threads are started here or with _beginthread; ids are not
 * reused.  A thread that has ended stays known until one DosWaitThread has
 * seen it end.
 */
typedef ULONG TID, *PTID;
typedef VOID FNTHREAD(ULONG ulThreadArg);
typedef FNTHREAD *PFNTHREAD;

#define CREATE_READY        0x0000
#define CREATE_SUSPENDED    0x0001      /* not provided: no DosResumeThread */
#define STACK_SPARSE        0x0000
#define STACK_COMMITTED     0x0002

#define DCWW_WAIT           0
#define DCWW_NOWAIT         1

#define ERROR_INTERRUPT             95
#define ERROR_MAX_THRDS_REACHED     164
#define ERROR_THREAD_NOT_TERMINATED 294
#define ERROR_INVALID_THREADID      309

/* Starts pfn(param) on a new thread with a stack of at least cbStack bytes
 * (flag CREATE_READY, with STACK_SPARSE or STACK_COMMITTED) and stores its
 * id in *ptid.  CREATE_SUSPENDED or a null argument gives
 * ERROR_INVALID_PARAMETER; no thread to be had, ERROR_MAX_THRDS_REACHED. */
APIRET DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG param, ULONG flag, ULONG cbStack);

/* Waits until the thread *ptid has ended, or with *ptid 0 any thread not
 * yet waited for, and stores the ended thread's id in *ptid.  A thread that
 * ended earlier is reported at once.  DCWW_NOWAIT returns
 * ERROR_THREAD_NOT_TERMINATED instead of waiting; the caller itself, thread
 * 1, or a thread that is unknown or was already waited for give
 * ERROR_INVALID_THREADID. */
APIRET DosWaitThread(PTID ptid, ULONG option);

/* ---- Event and mutex semaphores ---------------------------------------- */
/*
 * Private, unnamed semaphores of this process.  An event semaphore is
 * posted or reset: every thread waiting when it is posted is released, and
 * a wait on a posted semaphore returns at once until it is reset.  A mutex
 * semaphore has one owner thread at a time, which may request it again and
 * must release it as often.  Timeouts are milliseconds, or the two values
 * below.  A name (pszName not NULL) gives ERROR_INVALID_NAME: named
 * semaphores are not provided; DC_SEM_SHARED is accepted, and with one
 * process there is nothing to share with.
 */
typedef ULONG BOOL32;
typedef ULONG HEV, *PHEV;
typedef ULONG HMTX, *PHMTX;

#define DC_SEM_SHARED           0x01
#define SEM_INDEFINITE_WAIT     ((ULONG)-1)
#define SEM_IMMEDIATE_RETURN    0UL

#define ERROR_TOO_MANY_SEM_REQUESTS 103
#define ERROR_NOT_OWNER             288
#define ERROR_TOO_MANY_HANDLES      290
#define ERROR_TOO_MANY_POSTS        298
#define ERROR_ALREADY_POSTED        299
#define ERROR_ALREADY_RESET         300
#define ERROR_SEM_BUSY              301
#define ERROR_TIMEOUT               640

/* A new event semaphore, posted when fState is TRUE. */
APIRET DosCreateEventSem(PCSZ pszName, PHEV phev, ULONG flAttr, BOOL32 fState);
/* Posts it; ERROR_ALREADY_POSTED (the post still counts) when it was posted,
 * ERROR_TOO_MANY_POSTS past 65,535 posts since the last reset. */
APIRET DosPostEventSem(HEV hev);
/* Waits until it is posted; ERROR_TIMEOUT when ulTimeout passes first. */
APIRET DosWaitEventSem(HEV hev, ULONG ulTimeout);
/* Resets it and stores the posts since the last reset in *pulPostCt (may be
 * NULL); ERROR_ALREADY_RESET when it was not posted. */
APIRET DosResetEventSem(HEV hev, PULONG pulPostCt);
/* ERROR_SEM_BUSY while a thread waits on it. */
APIRET DosCloseEventSem(HEV hev);

/* A new mutex semaphore, owned by the caller when fState is TRUE. */
APIRET DosCreateMutexSem(PCSZ pszName, PHMTX phmtx, ULONG flAttr, BOOL32 fState);
/* Takes ownership, waiting while another thread owns it; ERROR_TIMEOUT when
 * ulTimeout passes first, ERROR_TOO_MANY_SEM_REQUESTS past 65,535 nested
 * requests of the owner. */
APIRET DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout);
/* Gives up one request; ERROR_NOT_OWNER when the caller does not own it. */
APIRET DosReleaseMutexSem(HMTX hmtx);
/* ERROR_SEM_BUSY while it is owned or a thread waits for it. */
APIRET DosCloseMutexSem(HMTX hmtx);

/* ---- Handle writes --------------------------------------------------- */
/* Writes to the host file descriptor of the same number. */
APIRET DosWrite(HFILE hFile, const void *pBuffer, ULONG cbWrite, PULONG pcbActual);

/* ---- Process and thread information ----------------------------------- */
#define PT_FULLSCREEN     0
#define PT_REALMODE       1
#define PT_WINDOWABLEVIO  2
#define PT_PM             3
#define PT_DETACHED       4

typedef struct _PIB {
    ULONG pib_ulpid;
    ULONG pib_ulppid;
    ULONG pib_hmte;
    PCHAR pib_pchcmd;
    PCHAR pib_pchenv;
    ULONG pib_flstatus;
    ULONG pib_ultype;       /* starts as PT_WINDOWABLEVIO; keeps what is written */
} PIB, *PPIB;

typedef struct _TIB {
    PVOID tib_pexchain;
    PVOID tib_pstack;
    PVOID tib_pstacklimit;
    ULONG tib_ordinal;
} TIB, *PTIB;

APIRET DosGetInfoBlocks(PTIB *pptib, PPIB *pppib);

#ifdef __cplusplus
}
#endif

#endif /* KARVEX_DOSCALLS_H */

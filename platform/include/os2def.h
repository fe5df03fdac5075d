/*
 * os2def.h - the basic types, limits and error numbers of the OS/2 interfaces.
 *
 * The kit is written for 32-bit OS/2.  On this host every integer type keeps
 * its OS/2 width (ULONG is 32 bits even where a C long is 64), so record
 * layouts and printed values are the ones an OS/2 system produces.
 */
#ifndef KARVEX_OS2DEF_H
#define KARVEX_OS2DEF_H

#include <stdint.h>
#include <stddef.h>

typedef char           CHAR;
typedef unsigned char  UCHAR;
typedef unsigned char  BYTE;
typedef int16_t        SHORT;
typedef uint16_t       USHORT;
typedef int32_t        LONG;
typedef uint32_t       ULONG;
typedef int64_t        LONGLONG;
typedef uint64_t       ULONGLONG;
typedef uint32_t       BOOL;
typedef void           VOID;

typedef CHAR          *PCHAR;
typedef UCHAR         *PUCHAR;
typedef BYTE          *PBYTE;
typedef USHORT        *PUSHORT;
typedef LONG          *PLONG;
typedef ULONG         *PULONG;
typedef void          *PVOID;
typedef CHAR          *PSZ;
typedef const CHAR    *PCSZ;

typedef ULONG          APIRET;
typedef ULONG          HFILE;
typedef ULONG          HDIR;
typedef HDIR          *PHDIR;

#ifndef TRUE
#define TRUE  1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* A full path with its terminator, and one path component with its terminator. */
#define CCHMAXPATH      260
#define CCHMAXPATHCOMP  256

/* Error numbers, with the platform's values. */
#define NO_ERROR                    0
#define ERROR_INVALID_FUNCTION      1
#define ERROR_FILE_NOT_FOUND        2
#define ERROR_PATH_NOT_FOUND        3
#define ERROR_TOO_MANY_OPEN_FILES   4
#define ERROR_ACCESS_DENIED         5
#define ERROR_INVALID_HANDLE        6
#define ERROR_NOT_ENOUGH_MEMORY     8
#define ERROR_INVALID_DRIVE         15
#define ERROR_NO_MORE_FILES         18
#define ERROR_WRITE_PROTECT         19
#define ERROR_NOT_READY             21
#define ERROR_WRITE_FAULT           29
#define ERROR_READ_FAULT            30
#define ERROR_SHARING_VIOLATION     32
#define ERROR_HANDLE_DISK_FULL      39
#define ERROR_NOT_SUPPORTED         50
#define ERROR_FILE_EXISTS           80
#define ERROR_CANNOT_MAKE           82
#define ERROR_INVALID_PARAMETER     87
#define ERROR_DISK_FULL             112
#define ERROR_BUFFER_OVERFLOW       111
#define ERROR_INVALID_NAME          123
#define ERROR_INVALID_LEVEL         124
#define ERROR_NO_VOLUME_LABEL       125
#define ERROR_DIR_NOT_EMPTY         145
#define ERROR_FILENAME_EXCED_RANGE  206
#define ERROR_META_EXPANSION_TOO_LONG 208

#endif /* KARVEX_OS2DEF_H */

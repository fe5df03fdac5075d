/*
 * fsquery.h - single-call path queries that turn every failure into 0.
 */
#ifndef KARVEX_FSQUERY_H
#define KARVEX_FSQUERY_H

#include "os2def.h"

/* 1 when the path exists and is not a directory; a null path gives 0 without a call. */
int PathIsFile(PCSZ pszPath);

/* 1 when the path exists and is a directory. */
int PathIsDir(PCSZ pszPath);

/* The file's data size in bytes (64-bit, FIL_STANDARDL, so files of 2 GiB and
 * more are sized truly); 0 for a directory or a path that cannot be queried. */
LONGLONG QueryFileSize(PCSZ pszPath);

/* 1 when the last name of pszPath (after its last "\", "/" or ":") is
 * pszName as the file system compares names (DosMapCase); both at most
 * CCHMAXPATH bytes with the terminator.  No call to the file system: the
 * cheap test before a query of a file's identity. */
int PathNameIs(PCSZ pszPath, PCSZ pszName);

#endif

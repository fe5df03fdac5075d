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

/* PathNameIs in its two steps, for a caller that knows the path's length
 * and asks of one path more than once: where the last name of the path of
 * cchPath bytes starts (after its last "\", "/" or ":"; 0 when it has none),
 * and whether that name of cchLast bytes is pszName. */
size_t PathLastName(PCSZ pszPath, size_t cchPath);
int PathLastNameIs(const CHAR *pchLast, size_t cchLast, PCSZ pszName);

#endif

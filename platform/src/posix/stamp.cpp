/*
 * stamp.cpp - what tells a folder read earlier from the folder as it is now.
 *
 * Every change to a folder's entries (a name added, removed or renamed)
 * moves its modification and change times; a change of its permissions or
 * attributes moves the change time; a folder put in its place has another
 * identity.  The case-insensitive lookup and the search-ahead both keep what
 * they read of a folder only while a fresh stat gives the same stamp.
 */
#include "findlist.h"

#include <string.h>

/* HostStampOf - see findlist.h. */
void HostStampOf(const struct stat *pst, FindStamp *pStamp)
{
    memset(pStamp, 0, sizeof *pStamp);
    pStamp->dev = pst->st_dev;
    pStamp->ino = pst->st_ino;
    pStamp->tsMtime = pst->st_mtim;
    pStamp->tsCtime = pst->st_ctim;
    pStamp->cLinks = pst->st_nlink;
    pStamp->cbSize = pst->st_size;
}

/* HostSameStamp - see findlist.h. */
bool HostSameStamp(const FindStamp &a, const FindStamp &b)
{
    return a.dev == b.dev && a.ino == b.ino && a.tsMtime.tv_sec == b.tsMtime.tv_sec &&
           a.tsMtime.tv_nsec == b.tsMtime.tv_nsec && a.tsCtime.tv_sec == b.tsCtime.tv_sec &&
           a.tsCtime.tv_nsec == b.tsCtime.tv_nsec && a.cLinks == b.cLinks && a.cbSize == b.cbSize;
}

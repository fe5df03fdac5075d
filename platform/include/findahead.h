/*
 * findahead.h - the directory search run ahead of a walk.
 *
 * A depth-first walk searches every folder twice (its subfolders, then its
 * files) and waits on each search.  With the search-ahead on, the layer
 * lists each folder the walk reaches once, in full, and hands the folders
 * found in it to worker threads that list them ahead of the walk, in the
 * order a depth-first walk reaches them.  The walking thread's searches of
 * the form "<folder>*" are then answered from those listings while their
 * folders are unchanged, and made afresh otherwise, so every search gives
 * what it gives without the search-ahead.  Other threads' searches, and
 * other patterns, are never touched.
 *
 * On OS/2 a walk would simply search; this is the host's way to keep the
 * walk from waiting on the file system.
 */
#ifndef KARVEX_FINDAHEAD_H
#define KARVEX_FINDAHEAD_H

#include "os2def.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * KitFindAhead - with cThreads of 2 or more (the threads the kit may keep
 * busy), turns the search-ahead on for the walk the calling thread is about
 * to make, on worker threads of its own (at most two: more slowed the walk
 * down); with 0 or 1, turns it off: the workers end and every listing is
 * freed.  Turning it on while it is on starts afresh.
 */
void KitFindAhead(ULONG cThreads);

#ifdef __cplusplus
}
#endif

#endif /* KARVEX_FINDAHEAD_H */

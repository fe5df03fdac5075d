/*
 * parallel.h - the host layer's own helper threads, for work inside one
 * call that is many independent system calls (the stat and attributes of
 * every entry of a folder a search lists).
 *
 * Internal to the layer, like host.h.  The kit's KARVEX_THREADS=1 turns the
 * helpers off, so that one thread does everything as the sequential design
 * has it.
 */
#ifndef KARVEX_PARALLEL_H
#define KARVEX_PARALLEL_H

#include <stddef.h>

/* Calls pfnItem(pvContext, i) once for every i below cItems, on the calling
 * thread and on up to HOST_PARALLEL_HELPERS helpers, and returns when every
 * call has returned.  Calls for different i run at the same time, so they
 * may only write what belongs to their own i.  Below cMinParallel items, or
 * with the helpers off, everything runs on the calling thread in order. */
void HostParallelFor(size_t cItems, size_t cMinParallel,
                     void (*pfnItem)(void *pvContext, size_t i), void *pvContext);

#define HOST_PARALLEL_HELPERS 3

#endif /* KARVEX_PARALLEL_H */

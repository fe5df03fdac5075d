/*
 * pmlock.h - the lock of PM's message queue, the one state that other
 * threads touch (WinPostMsg): the layer's one lock idiom (hostlock.h), held
 * for a scope, so that the layer's files need no C++ threading header.
 * Statically initialised: PM's state lives as long as the process.
 */
#ifndef KARVEX_PMLOCK_H
#define KARVEX_PMLOCK_H

#include "hostlock.h"

typedef HostLock PmLock;
typedef HostHold PmHold;

#endif

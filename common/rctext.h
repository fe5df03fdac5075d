/*
 * rctext.h - the cause a user can act on behind a return code, for the
 * console lines that give one.
 */
#ifndef KARVEX_RCTEXT_H
#define KARVEX_RCTEXT_H

#include "os2def.h"

/* ", the drive is read-only" or ", the disk is full" for the codes that
 * mean so, "" for any other: written straight after "rc %u" inside its
 * parentheses. */
PCSZ RcCause(APIRET rc);

#endif

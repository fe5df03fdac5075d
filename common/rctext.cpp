/*
 * rctext.cpp - RcCause.  A code alone sends the user to a table; the two
 * that stop a store for good (a read-only mount, a full disk) are said in
 * words beside it.
 */
#include "doscalls.h"
#include "rctext.h"

/* RcCause - see rctext.h. */
PCSZ RcCause(APIRET rc)
{
    switch (rc) {
    case ERROR_WRITE_PROTECT:
        return ", the drive is read-only";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ", the disk is full";
    default:
        return "";
    }
}

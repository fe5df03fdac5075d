/*
 * kbdcalls.h - the keyboard subsystem: one key read without echo.
 */
#ifndef KARVEX_KBDCALLS_H
#define KARVEX_KBDCALLS_H

#include "os2def.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef USHORT HKBD;

#define IO_WAIT    0
#define IO_NOWAIT  1

typedef struct _KBDKEYINFO {
    UCHAR  chChar;          /* the key's first byte */
    UCHAR  chScan;
    UCHAR  fbStatus;
    UCHAR  bNlsShift;
    USHORT fsState;
    ULONG  time;
} KBDKEYINFO, *PKBDKEYINFO;

/*
 * KbdCharIn - waits for one key and reads it without echo.  From a terminal
 * a key that sends several bytes (an arrow key) counts as one key, and the
 * terminal's settings are restored afterwards, also when Ctrl-C ends the
 * process.  When standard input is no terminal one byte is read; at end of
 * input the call returns at once with chChar 0.
 */
APIRET KbdCharIn(PKBDKEYINFO pkbci, USHORT fWait, HKBD hkbd);

#ifdef __cplusplus
}
#endif

#endif /* KARVEX_KBDCALLS_H */

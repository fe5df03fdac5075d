/*
 * kbd_probe - reads keys with KbdCharIn for the keyboard tests.
 *
 * Usage: kbd_probe COUNT.  Prints "READY" once, then for each of COUNT keys
 * the key's first byte as two hex digits on a line of its own, all on
 * standard output (which the tests keep apart from the terminal, so that
 * anything the terminal shows is echo).
 */
#include <stdio.h>
#include <stdlib.h>

#include "kbdcalls.h"

int main(int argc, char **argv)
{
    int cKeys = argc > 1 ? atoi(argv[1]) : 1;
    printf("READY\n");
    fflush(stdout);
    for (int i = 0; i < cKeys; i++) {
        KBDKEYINFO key;
        APIRET rc = KbdCharIn(&key, IO_WAIT, 0);
        printf("%02x rc=%u\n", key.chChar, (unsigned)rc);
        fflush(stdout);
    }
    return 0;
}

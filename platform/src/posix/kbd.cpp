/*
 * kbd.cpp - KbdCharIn: one key from standard input, without echo.
 *
 * A terminal is switched to non-canonical mode without echo for the read
 * and switched back afterwards.  What the user presses as one key may come
 * as several bytes: an escape sequence (the arrows, function keys), Alt with
 * a key (ESC and the key), a letter outside ASCII in UTF-8.  All of it is
 * read, so that the next read starts with the next key and nothing of this
 * one is left for the shell.
 *
 * Ctrl-C is this host's Ctrl-Break and stays a signal (ISIG is kept).  While
 * the terminal is switched, the signals that end a process by default get a
 * handler that puts the settings back and then ends the process the default
 * way, so the shell gets its terminal back as it was, and the exit status
 * still says which signal ended the program.  A signal that the program
 * handles or ignores itself is left alone.
 */
#include "host.h"
#include "kbdcalls.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#define KBD_FD              0
#define KBD_FINAL_CHAR_IN   0x40    /* fbStatus: a complete key was read */
#define KBD_SEQ_MAX         32      /* longest escape sequence read as one key */

static const int g_aiEndSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
#define KBD_SIGNALS (sizeof g_aiEndSignals / sizeof g_aiEndSignals[0])

static struct termios g_tioSaved;
static volatile sig_atomic_t g_fTtySwitched = 0;

/* Puts the terminal back and ends the process by the signal's default. */
static void OnEndSignal(int iSig)
{
    if (g_fTtySwitched)
        tcsetattr(KBD_FD, TCSANOW, &g_tioSaved);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(iSig, &sa, nullptr);
    raise(iSig);                    /* delivered when this handler returns */
}

/* Installs OnEndSignal for each ending signal still at its default. */
static void GuardSignals(bool afGuarded[KBD_SIGNALS])
{
    for (size_t i = 0; i < KBD_SIGNALS; i++) {
        afGuarded[i] = false;
        struct sigaction saOld;
        if (sigaction(g_aiEndSignals[i], nullptr, &saOld) != 0 ||
            (saOld.sa_flags & SA_SIGINFO) != 0 || saOld.sa_handler != SIG_DFL)
            continue;
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = OnEndSignal;
        sigemptyset(&sa.sa_mask);
        for (int iSig : g_aiEndSignals)
            sigaddset(&sa.sa_mask, iSig);
        sa.sa_flags = SA_RESTART;
        afGuarded[i] = sigaction(g_aiEndSignals[i], &sa, nullptr) == 0;
    }
}

/* Puts back the default action of the signals GuardSignals took. */
static void UnguardSignals(const bool afGuarded[KBD_SIGNALS])
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < KBD_SIGNALS; i++)
        if (afGuarded[i])
            sigaction(g_aiEndSignals[i], &sa, nullptr);
}

/* Waits up to iTimeoutMs (-1: for ever) for a byte; 1 read, 0 none or end
 * of input, -1 error. */
static int ReadByte(unsigned char *pb, int iTimeoutMs)
{
    for (;;) {
        if (iTimeoutMs >= 0) {
            struct pollfd pfd = {KBD_FD, POLLIN, 0};
            int n = poll(&pfd, 1, iTimeoutMs);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n;
        }
        ssize_t cb = read(KBD_FD, pb, 1);
        if (cb < 0 && errno == EINTR)
            continue;
        return (int)cb;
    }
}

/* Continuation bytes that a UTF-8 lead byte announces. */
static int Utf8Tail(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return 1;
    if (b >= 0xE0 && b <= 0xEF)
        return 2;
    if (b >= 0xF0 && b <= 0xF4)
        return 3;
    return 0;
}

/* Reads the rest of a UTF-8 character, so a letter outside ASCII is one key;
 * a byte that does not continue it ends the key early. */
static void ReadUtf8Tail(unsigned char bLead)
{
    unsigned char b;
    for (int i = Utf8Tail(bLead); i > 0; i--)
        if (ReadByte(&b, KBD_SEQ_TIMEOUT_MS) != 1 || (b & 0xC0) != 0x80)
            return;
}

/*
 * ReadEscapeTail - the rest of a key that began with ESC: nothing (the Esc
 * key itself, when no byte follows in time), a CSI sequence "ESC [ ... final"
 * (with the console's "ESC [ [ x" for F1-F5), an SS3 sequence "ESC O x", or
 * Alt with one key.
 */
static void ReadEscapeTail(void)
{
    unsigned char b;
    if (ReadByte(&b, KBD_SEQ_TIMEOUT_MS) != 1)
        return;
    if (b == 'O') {
        ReadByte(&b, KBD_SEQ_TIMEOUT_MS);
        return;
    }
    if (b != '[') {
        ReadUtf8Tail(b);
        return;
    }
    for (int i = 0; i < KBD_SEQ_MAX; i++) {
        if (ReadByte(&b, KBD_SEQ_TIMEOUT_MS) != 1)
            return;
        if (i == 0 && b == '[') {
            ReadByte(&b, KBD_SEQ_TIMEOUT_MS);
            return;
        }
        if (b >= 0x40 && b <= 0x7E)
            return;                 /* the final byte */
    }
}

/* One key from a terminal whose settings are in tioSaved. */
static APIRET ReadTerminalKey(PKBDKEYINFO pkbci, USHORT fWait, const struct termios &tioSaved)
{
    bool afGuarded[KBD_SIGNALS];
    g_tioSaved = tioSaved;
    GuardSignals(afGuarded);

    struct termios tioKey = tioSaved;
    tioKey.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ECHONL);
    tioKey.c_cc[VMIN] = 1;
    tioKey.c_cc[VTIME] = 0;
    g_fTtySwitched = 1;
    tcsetattr(KBD_FD, TCSANOW, &tioKey);

    APIRET rc = NO_ERROR;
    unsigned char b = 0;
    int iGot = ReadByte(&b, fWait == IO_NOWAIT ? 0 : -1);
    if (iGot < 0) {
        rc = HostErrorFromErrno(errno);
    } else if (iGot == 1) {
        if (b == 0x1B)
            ReadEscapeTail();
        else
            ReadUtf8Tail(b);
        pkbci->chChar = b;
        pkbci->fbStatus = KBD_FINAL_CHAR_IN;
    }

    tcsetattr(KBD_FD, TCSANOW, &tioSaved);
    g_fTtySwitched = 0;
    UnguardSignals(afGuarded);
    return rc;
}

/*
 * KbdCharIn - see kbdcalls.h.  hkbd is the default keyboard (0); with
 * IO_NOWAIT and no key waiting the call returns at once with fbStatus 0.
 * chChar is the key's first byte; no scan codes are reported.  When standard
 * input is no terminal, one byte is read, and at end of input the call
 * returns NO_ERROR at once with chChar 0.
 */
APIRET KbdCharIn(PKBDKEYINFO pkbci, USHORT fWait, HKBD hkbd)
{
    (void)hkbd;
    if (pkbci == nullptr)
        return ERROR_INVALID_PARAMETER;
    memset(pkbci, 0, sizeof *pkbci);

    APIRET rc;
    struct termios tio;
    if (isatty(KBD_FD) && tcgetattr(KBD_FD, &tio) == 0) {
        rc = ReadTerminalKey(pkbci, fWait, tio);
    } else {
        unsigned char b = 0;
        int iGot = ReadByte(&b, fWait == IO_NOWAIT ? 0 : -1);
        rc = iGot < 0 ? HostErrorFromErrno(errno) : NO_ERROR;
        if (iGot == 1) {
            pkbci->chChar = b;
            pkbci->fbStatus = KBD_FINAL_CHAR_IN;
        }
    }
    pkbci->time = HostMsCount();
    return rc;
}

/*
 * crt_stream.cpp - CrtFopen: stdio streams on OS/2 paths, with OS/2's text
 * mode.
 *
 * Every stream is a glibc cookie stream over a host descriptor, so once open
 * it is an ordinary FILE: fgets, fgetc, fread, fprintf, rewind, fflush and
 * fclose work as usual.  The cookie does what the OS/2 runtime does below
 * stdio:
 *
 *  - Text mode writes each LF as CR LF, and reads CR LF back as LF.  A CR
 *    that ends one read of the file is held until the next byte shows
 *    whether it begins a CR LF; a CR that is not followed by LF stays a CR.
 *  - Binary mode passes the bytes through.  A read-only binary stream ("rb")
 *    is how the kit reads whole drives for their CRCs, so it gets a large
 *    buffer and tells the kernel the file will be read from start to end.
 *
 * Positions in text mode count the bytes the program sees, so ftell and
 * fseek agree with what was read.  The short step back with which stdio
 * gives back what it buffered but did not use is mapped through the CR LF
 * pairs of the last read; any other move finds its place by reading the
 * file from the start (rewind needs no reading at all).
 */
#include "crt.h"
#include "host.h"
#include "kitext.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>


struct CrtStream {
    int fd = -1;
    bool fText = false;
    char *pbStdioBuf = nullptr;         /* the "rb" or "w" buffer, freed at close */

    /* Text reading: raw bytes read ahead of what stdio has taken. */
    std::vector<char> abRaw;
    size_t iRaw = 0, cRaw = 0;
    off64_t offFd = 0;                  /* the descriptor's position */

    /* The last chunk handed to stdio: its length and where its LFs stood
     * that were CR LF in the file, to step back through it exactly. */
    size_t cbChunk = 0;
    std::vector<size_t> aiPairLf;

    off64_t offLogical = 0;             /* position as the program counts it,
                                           OFF_UNKNOWN after an append */
    bool fAppend = false;
    bool fLfCrWritten = false;          /* the CR of a LF went out, its LF did not */

    /* Text writing: the chunk with its CRs, kept from chunk to chunk. */
    std::vector<char> abOut;
};

#define OFF_UNKNOWN ((off64_t)-1)

/* Raw offset of the first byte not yet handed to stdio. */
static off64_t RawConsumed(const CrtStream *ps)
{
    return ps->offFd - (off64_t)(ps->cRaw - ps->iRaw);
}

/* Forgets the raw bytes read ahead and the last chunk's pairs: after a
 * seek or before a write they describe the wrong place. */
static void DropReadAhead(CrtStream *ps)
{
    ps->iRaw = ps->cRaw = 0;
    ps->cbChunk = 0;
    ps->aiPairLf.clear();
}

/* One read of raw bytes into abRaw[cRaw...]; 0 at end, -1 on error. */
static ssize_t RawFill(CrtStream *ps)
{
    if (ps->abRaw.empty())
        ps->abRaw.resize(CRT_RAW_BUFFER);
    for (;;) {
        ssize_t cb = read(ps->fd, ps->abRaw.data() + ps->cRaw, ps->abRaw.size() - ps->cRaw);
        if (cb < 0 && errno == EINTR)
            continue;
        if (cb > 0) {
            ps->cRaw += (size_t)cb;
            ps->offFd += cb;
        }
        return cb;
    }
}

/*
 * TextRead - up to cbWant bytes of the file with CR LF turned into LF.  The
 * descriptor is read again only when nothing has been produced yet, so a
 * slow source (a pipe) is never waited on while there is something to hand
 * over.
 */
static ssize_t TextRead(void *pvCookie, char *pbOut, size_t cbWant)
{
    CrtStream *ps = (CrtStream *)pvCookie;
    size_t cbOut = 0;
    ps->aiPairLf.clear();
    while (cbOut < cbWant) {
        if (ps->iRaw == ps->cRaw) {
            if (cbOut > 0)
                break;
            ps->iRaw = ps->cRaw = 0;
            ssize_t cb = RawFill(ps);
            if (cb < 0)
                return -1;
            if (cb == 0)
                break;
        }
        char ch = ps->abRaw[ps->iRaw];
        if (ch != '\r') {
            pbOut[cbOut++] = ch;
            ps->iRaw++;
            continue;
        }
        if (ps->iRaw + 1 == ps->cRaw) {
            /* A CR at the end: hand over what is ready first, then move the
             * CR to the front and read its successor. */
            if (cbOut > 0)
                break;
            ps->abRaw[0] = '\r';
            ps->iRaw = 0;
            ps->cRaw = 1;
            ssize_t cb = RawFill(ps);
            if (cb < 0)
                return -1;
            if (cb == 0) {
                pbOut[cbOut++] = '\r';      /* the file ends in a lone CR */
                ps->iRaw = 1;
                continue;
            }
        }
        if (ps->abRaw[ps->iRaw + 1] == '\n') {
            ps->aiPairLf.push_back(cbOut);
            pbOut[cbOut++] = '\n';
            ps->iRaw += 2;
        } else {
            pbOut[cbOut++] = '\r';
            ps->iRaw++;
        }
    }
    ps->cbChunk = cbOut;
    if (ps->offLogical != OFF_UNKNOWN)
        ps->offLogical += (off64_t)cbOut;
    return (ssize_t)cbOut;
}

/* Writes all bytes; false (errno set) when the host refuses. */
static bool WriteAll(int fd, const char *pb, size_t cb, size_t *pcbDone)
{
    *pcbDone = 0;
    while (*pcbDone < cb) {
        ssize_t n = write(fd, pb + *pcbDone, cb - *pcbDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        *pcbDone += (size_t)n;
    }
    return true;
}

/* Before a write: the descriptor goes back to where the program stopped
 * reading, dropping what was read ahead. */
static bool SyncForWrite(CrtStream *ps)
{
    if (ps->iRaw == ps->cRaw) {
        DropReadAhead(ps);
        return true;
    }
    off64_t off = RawConsumed(ps);
    if (lseek64(ps->fd, off, SEEK_SET) < 0)
        return false;
    ps->offFd = off;
    DropReadAhead(ps);
    return true;
}

/*
 * TextWrite - each LF goes out as CR LF.  Returns the count of the caller's
 * bytes that reached the file; stdio marks the stream in error when that is
 * short.  A LF whose CR got out but whose LF did not is remembered, so a
 * retry does not double the CR.
 */
static ssize_t TextWrite(void *pvCookie, const char *pb, size_t cb)
{
    CrtStream *ps = (CrtStream *)pvCookie;
    if (!SyncForWrite(ps))
        return 0;
    /* The first LF of this chunk needs no CR when an earlier write sent it. */
    bool fFirstCrSent = ps->fLfCrWritten;
    ps->fLfCrWritten = false;
    auto fnCrBefore = [pb, fFirstCrSent](size_t i) {
        return pb[i] == '\n' && !(i == 0 && fFirstCrSent);
    };
    /* Stdio hands over a whole buffer of lines at a time: the runs between
     * LFs are copied as they are. */
    if (ps->abOut.size() < cb * 2)
        ps->abOut.resize(cb * 2);
    char *pbOut = ps->abOut.data();
    size_t cbOut = 0;
    for (size_t i = 0; i < cb;) {
        const char *pchLf = (const char *)memchr(pb + i, '\n', cb - i);
        size_t iLf = pchLf != nullptr ? (size_t)(pchLf - pb) : cb;
        memcpy(pbOut + cbOut, pb + i, iLf - i);
        cbOut += iLf - i;
        if (pchLf == nullptr)
            break;
        if (fnCrBefore(iLf))
            pbOut[cbOut++] = '\r';
        pbOut[cbOut++] = '\n';
        i = iLf + 1;
    }
    size_t cbDone;
    bool fOk = WriteAll(ps->fd, pbOut, cbOut, &cbDone);
    int iErr = errno;
    size_t cIn = cb;
    if (!fOk) {
        /* The caller's bytes whose output went out whole; a LF whose CR
         * went out (now or before) but not the LF itself is remembered. */
        size_t cbOutSoFar = 0;
        for (cIn = 0; cIn < cb; cIn++) {
            size_t cbThis = fnCrBefore(cIn) ? 2 : 1;
            if (cbOutSoFar + cbThis > cbDone) {
                ps->fLfCrWritten = pb[cIn] == '\n' && cbOutSoFar + cbThis - 1 == cbDone;
                break;
            }
            cbOutSoFar += cbThis;
        }
    }
    if (ps->fAppend) {
        /* O_APPEND wrote at the end, wherever the descriptor stood. */
        ps->offFd = lseek64(ps->fd, 0, SEEK_CUR);
        ps->offLogical = OFF_UNKNOWN;
    } else {
        ps->offFd += (off64_t)cbDone;
        if (ps->offLogical != OFF_UNKNOWN)
            ps->offLogical += (off64_t)cIn;
    }
    errno = iErr;
    return (ssize_t)cIn;
}

/* Binary mode: the bytes as they are, 0 at end of file, -1 on error. */
static ssize_t BinaryRead(void *pvCookie, char *pbOut, size_t cbWant)
{
    CrtStream *ps = (CrtStream *)pvCookie;
    for (;;) {
        ssize_t cb = read(ps->fd, pbOut, cbWant);
        if (cb < 0 && errno == EINTR)
            continue;
        return cb;
    }
}

/* Binary mode: all bytes, or the count written before the host refused
 * (stdio then marks the stream in error). */
static ssize_t BinaryWrite(void *pvCookie, const char *pb, size_t cb)
{
    CrtStream *ps = (CrtStream *)pvCookie;
    size_t cbDone;
    WriteAll(ps->fd, pb, cb, &cbDone);
    return (ssize_t)cbDone;
}

/* Binary mode: positions are file offsets. */
static int BinarySeek(void *pvCookie, off64_t *poff, int iWhence)
{
    CrtStream *ps = (CrtStream *)pvCookie;
    off64_t off = lseek64(ps->fd, *poff, iWhence);
    if (off < 0)
        return -1;
    *poff = off;
    return 0;
}

/*
 * ScanText - reads the file from its start, without moving the descriptor,
 * to the raw offset of the program's position lTarget (or to the end when
 * lTarget is OFF_UNKNOWN).  *plReached gets the position reached, which is
 * less than lTarget when the file ends first.
 */
static bool ScanText(int fd, off64_t lTarget, off64_t *pRaw, off64_t *plReached)
{
    std::vector<char> ab(CRT_RAW_BUFFER);
    off64_t offRaw = 0, l = 0;
    for (;;) {
        ssize_t cb = pread64(fd, ab.data(), ab.size(), offRaw);
        if (cb < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (cb == 0)
            break;
        size_t i = 0, n = (size_t)cb;
        while (i < n) {
            if (l == lTarget) {
                *pRaw = offRaw + (off64_t)i;
                *plReached = l;
                return true;
            }
            if (ab[i] == '\r') {
                char chNext = 0;
                if (i + 1 < n)
                    chNext = ab[i + 1];
                else if (pread64(fd, &chNext, 1, offRaw + (off64_t)n) != 1)
                    chNext = 0;
                i += chNext == '\n' ? 2 : 1;
            } else {
                i++;
            }
            l++;
        }
        offRaw += (off64_t)i;
    }
    *pRaw = offRaw;
    *plReached = l;
    return true;
}

/* Moves the descriptor to the raw offset of the program's position lTarget. */
static int SeekLogical(CrtStream *ps, off64_t lTarget)
{
    off64_t offRaw = 0, lReached = 0;
    if (lTarget != 0 && !ScanText(ps->fd, lTarget, &offRaw, &lReached))
        return -1;
    if (lTarget != OFF_UNKNOWN && lReached < lTarget)
        offRaw += lTarget - lReached;       /* past the end, as lseek allows */
    if (lseek64(ps->fd, offRaw, SEEK_SET) < 0)
        return -1;
    ps->offFd = offRaw;
    ps->offLogical = lTarget != OFF_UNKNOWN ? lTarget : lReached;
    ps->fLfCrWritten = false;
    DropReadAhead(ps);
    return 0;
}

/*
 * TextSeek - positions as the program counts them.  A step back into the
 * last chunk read is exact and cheap; the start of the file needs nothing;
 * any other place is found by ScanText.
 */
static int TextSeek(void *pvCookie, off64_t *poff, int iWhence)
{
    CrtStream *ps = (CrtStream *)pvCookie;
    if (ps->offLogical == OFF_UNKNOWN && iWhence == SEEK_CUR) {
        off64_t offRaw, lEnd;
        if (!ScanText(ps->fd, OFF_UNKNOWN, &offRaw, &lEnd))
            return -1;
        ps->offLogical = lEnd;          /* an append left the position at the end */
    }
    if (iWhence == SEEK_CUR && *poff == 0) {
        *poff = ps->offLogical;
        return 0;
    }
    if (iWhence == SEEK_CUR && *poff < 0 && (size_t)(-*poff) <= ps->cbChunk) {
        size_t cbBack = (size_t)(-*poff);
        size_t iFrom = ps->cbChunk - cbBack;
        size_t cPairs = 0;
        for (size_t iLf : ps->aiPairLf)
            if (iLf >= iFrom)
                cPairs++;
        off64_t offRaw = RawConsumed(ps) - (off64_t)(cbBack + cPairs);
        if (lseek64(ps->fd, offRaw, SEEK_SET) < 0)
            return -1;
        ps->offFd = offRaw;
        ps->offLogical -= (off64_t)cbBack;
        DropReadAhead(ps);
        *poff = ps->offLogical;
        return 0;
    }
    off64_t lTarget;
    if (iWhence == SEEK_SET) {
        lTarget = *poff;
    } else if (iWhence == SEEK_CUR) {
        lTarget = ps->offLogical + *poff;
    } else if (iWhence == SEEK_END) {
        off64_t offRaw, lEnd;
        if (!ScanText(ps->fd, OFF_UNKNOWN, &offRaw, &lEnd))
            return -1;
        lTarget = lEnd + *poff;
    } else {
        errno = EINVAL;
        return -1;
    }
    if (lTarget < 0) {
        errno = EINVAL;
        return -1;
    }
    if (SeekLogical(ps, lTarget) != 0)
        return -1;
    *poff = ps->offLogical;
    return 0;
}

/* fclose's last step: the descriptor, the stdio buffer and the cookie go. */
static int StreamClose(void *pvCookie)
{
    CrtStream *ps = (CrtStream *)pvCookie;
    int iRet = close(ps->fd);
    /* glibc no longer touches a user buffer once the close function runs. */
    free(ps->pbStdioBuf);
    delete ps;
    return iRet == 0 ? 0 : -1;
}

/* Parsed fopen mode. */
struct CrtMode {
    int flOpen = 0;
    bool fText = true;
    bool fReadOnly = false;
    char szCookieMode[4] = "";
};

/* "r", "w", "a" with "+", "b", "t" and "x" in any order after it; false for
 * anything else, as the C runtime refuses an unknown mode. */
static bool ParseMode(PCSZ pszMode, CrtMode *pMode)
{
    if (pszMode == nullptr)
        return false;
    bool fPlus = false, fExcl = false;
    for (const char *p = pszMode + 1; *p != '\0'; p++) {
        switch (*p) {
        case '+': fPlus = true; break;
        case 'b': pMode->fText = false; break;
        case 't': pMode->fText = true; break;
        case 'x': fExcl = true; break;
        default:  return false;
        }
    }
    int flAccess = fPlus ? O_RDWR : 0;
    switch (pszMode[0]) {
    case 'r': pMode->flOpen = fPlus ? O_RDWR : O_RDONLY; pMode->fReadOnly = !fPlus; break;
    case 'w': pMode->flOpen = (fPlus ? flAccess : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': pMode->flOpen = (fPlus ? flAccess : O_WRONLY) | O_CREAT | O_APPEND; break;
    default:  return false;
    }
    if (fExcl) {
        if (pszMode[0] == 'r')
            return false;
        pMode->flOpen |= O_EXCL;
    }
    pMode->flOpen |= O_CLOEXEC;
    pMode->szCookieMode[0] = pszMode[0];
    pMode->szCookieMode[1] = fPlus ? '+' : '\0';
    pMode->szCookieMode[2] = '\0';
    return true;
}

/*
 * OpenStream - CrtFopen and KitFopenPrivate: pszPath resolved as every
 * OS/2 path is (drive letters, either separator, any case).  A folder does
 * not open as a file, as on OS/2, where reading one would otherwise look
 * like an empty file.  Nor does anything else that is not a file (a named
 * pipe, a socket, a device), in any mode: the kit reads files that outside
 * lists name, and a pipe without a writer would block the open for ever
 * and a device such as /dev/zero would never end.  A link that leaves the
 * drive opens as a missing file, in every mode.  A read opens through the
 * one checked open of a file to be read; every other mode through the
 * door (door.cpp), which never follows a link at the last name: a link
 * where the kit writes is an error (ELOOP), never a way elsewhere.
 * flDoor: HOST_DOOR_PRIVATE for a file only its owner may read.
 */
static FILE *OpenStream(PCSZ pszPath, PCSZ pszMode, ULONG flDoor)
{
    CrtMode mode;
    if (!ParseMode(pszMode, &mode)) {
        errno = EINVAL;
        return nullptr;
    }
    HostDoorForget();
    HostPath path;
    APIRET rc = HostResolvePath(pszPath, &path);
    if (rc != NO_ERROR) {
        errno = HostErrnoFromError(rc);
        return nullptr;
    }
    if (path.fStat && S_ISDIR(path.st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    /* Nothing is read or written through a link that leaves the drive (the
     * door refuses it for a write, and says it is a link), and a new file
     * is never created at the far end of a link. */
    if (mode.fReadOnly && (path.fOutside || !path.fStat)) {
        errno = path.iStatErrno != 0 ? path.iStatErrno : ENOENT;
        return nullptr;
    }
    if (mode.fReadOnly && path.fStat && !S_ISREG(path.st.st_mode)) {
        errno = EACCES;
        return nullptr;
    }
    int fd;
    if (mode.fReadOnly) {
        /* Checked on the descriptor, as DosOpen's: the link the resolution
         * followed may have been turned since.  Off the drive now is missing. */
        struct stat stOpen;
        fd = HostOpenRead(path.sFloor, path.chDrive != 0, path.sHost.c_str(), &stOpen);
        if (fd < 0 && errno == EXDEV)
            errno = ENOENT;
    } else {
        fd = HostDoorOpen(path, mode.flOpen & ~O_CLOEXEC, flDoor, nullptr);
    }
    if (fd < 0)
        return nullptr;

    CrtStream *ps = new CrtStream;
    ps->fd = fd;
    ps->fText = mode.fText;
    ps->fAppend = (mode.flOpen & O_APPEND) != 0;
    if (ps->fAppend && mode.szCookieMode[1] != '+')
        ps->offLogical = OFF_UNKNOWN;   /* writes go to the end, found on demand */
    cookie_io_functions_t io;
    if (mode.fText)
        io = {TextRead, TextWrite, TextSeek, StreamClose};
    else
        io = {BinaryRead, BinaryWrite, BinarySeek, StreamClose};
    FILE *pf = fopencookie(ps, mode.szCookieMode, io);
    if (pf == nullptr) {
        int iErr = errno;
        close(fd);
        delete ps;
        errno = iErr;
        return nullptr;
    }
    if (mode.fReadOnly) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        if (!mode.fText) {
            ps->pbStdioBuf = (char *)aligned_alloc(FILESUMS_BUFFER_ALIGN, CRT_SCAN_BUFFER);
            if (ps->pbStdioBuf != nullptr)
                setvbuf(pf, ps->pbStdioBuf, _IOFBF, CRT_SCAN_BUFFER);
        }
    } else if (mode.szCookieMode[0] == 'w' && mode.szCookieMode[1] == '\0') {
        ps->pbStdioBuf = (char *)malloc(CRT_WRITE_BUFFER);
        if (ps->pbStdioBuf != nullptr)
            setvbuf(pf, ps->pbStdioBuf, _IOFBF, CRT_WRITE_BUFFER);
    }
    return pf;
}

/* CrtFopen - see crt.h. */
FILE *CrtFopen(PCSZ pszPath, PCSZ pszMode)
{
    return OpenStream(pszPath, pszMode, 0);
}

/* KitFopenPrivate - see kitext.h. */
FILE *KitFopenPrivate(PCSZ pszPath, PCSZ pszMode)
{
    return OpenStream(pszPath, pszMode, HOST_DOOR_PRIVATE);
}

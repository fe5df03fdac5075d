/*
 * read_fault_wrap.cpp - a spot that cannot be read in one file, for a
 * program linked with --wrap=read: the host layer's reads then come here.
 *
 * KARVEX_TEST_READ_FAULT holds "offset:host path".  Every read of that
 * file, through any descriptor (a whole file, or a piece read by a worker
 * of its own), gives the bytes before the offset and fails with EIO at it
 * and past it, as a disk does at a sector it cannot read.  The file is known
 * by its identity, taken when the first read is made.  Without the variable
 * every read is the real one.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

extern "C" ssize_t __real_read(int fd, void *pvBuf, size_t cb);

namespace {

struct BadSpot {
    bool fOn = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t off = 0;
};

BadSpot TakeBadSpot()
{
    BadSpot spot;
    const char *psz = getenv("KARVEX_TEST_READ_FAULT");
    if (psz == nullptr)
        return spot;
    std::string s(psz);
    size_t colon = s.find(':');
    struct stat st;
    if (colon == std::string::npos || stat(s.substr(colon + 1).c_str(), &st) != 0)
        return spot;
    spot.fOn = true;
    spot.dev = st.st_dev;
    spot.ino = st.st_ino;
    spot.off = (off_t)strtoll(s.substr(0, colon).c_str(), nullptr, 10);
    return spot;
}

}  // namespace

extern "C" ssize_t __wrap_read(int fd, void *pvBuf, size_t cb)
{
    static const BadSpot spot = TakeBadSpot();
    struct stat st;

    if (!spot.fOn || fstat(fd, &st) != 0 || st.st_dev != spot.dev || st.st_ino != spot.ino)
        return __real_read(fd, pvBuf, cb);
    off_t offHere = lseek(fd, 0, SEEK_CUR);
    if (offHere >= spot.off) {
        errno = EIO;
        return -1;
    }
    if ((off_t)cb > spot.off - offHere)
        cb = (size_t)(spot.off - offHere);
    return __real_read(fd, pvBuf, cb);
}

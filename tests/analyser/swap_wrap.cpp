/*
 * swap_wrap.cpp - a writer that rewrites a file of the capsule while the
 * analyser reads it, for a program linked with --wrap=read: the host
 * layer's reads then come here.
 *
 * KARVEX_TEST_SWAP holds "when:host path:host path of the new bytes".  The
 * file is known by its identity, taken before the first read.  Its reads
 * give at most SWAP_READ_MAX bytes, so that a small file is read in several
 * reads; once, the file is rewritten in place (the same file, so any reader
 * that has it open reads on in the new bytes) with the other file's bytes:
 * with "end", right after the first read that finds its end; with "first",
 * right after its first read that gave bytes.  Without the variable every
 * read is the real one.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

extern "C" ssize_t __real_read(int fd, void *pvBuf, size_t cb);

namespace {

const size_t SWAP_READ_MAX = 64;

struct Swap {
    bool fOn = false;
    bool fAtEnd = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string sPath;
    std::string sBytes;
};

Swap TakeSwap()
{
    Swap swap;
    const char *psz = getenv("KARVEX_TEST_SWAP");
    if (psz == nullptr)
        return swap;
    std::string s(psz);
    size_t c1 = s.find(':');
    size_t c2 = c1 == std::string::npos ? c1 : s.find(':', c1 + 1);
    struct stat st;
    if (c2 == std::string::npos)
        return swap;
    swap.fAtEnd = s.substr(0, c1) == "end";
    swap.sPath = s.substr(c1 + 1, c2 - c1 - 1);
    std::ifstream in(s.substr(c2 + 1), std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    swap.sBytes = os.str();
    if (!in || stat(swap.sPath.c_str(), &st) != 0)
        return swap;
    swap.dev = st.st_dev;
    swap.ino = st.st_ino;
    swap.fOn = true;
    return swap;
}

void Rewrite(const Swap &swap)
{
    int fd = open(swap.sPath.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0)
        abort();
    if (write(fd, swap.sBytes.data(), swap.sBytes.size()) != (ssize_t)swap.sBytes.size())
        abort();
    close(fd);
}

}  // namespace

extern "C" ssize_t __wrap_read(int fd, void *pvBuf, size_t cb)
{
    static const Swap swap = TakeSwap();
    static bool fSwapped = false;
    struct stat st;

    if (!swap.fOn || fstat(fd, &st) != 0 || st.st_dev != swap.dev || st.st_ino != swap.ino)
        return __real_read(fd, pvBuf, cb);
    ssize_t cbRead = __real_read(fd, pvBuf, cb < SWAP_READ_MAX ? cb : SWAP_READ_MAX);
    if (!fSwapped && cbRead >= 0 && (cbRead == 0) == swap.fAtEnd) {
        fSwapped = true;
        Rewrite(swap);
    }
    return cbRead;
}

/*
 * limit-list - the read limits of a file list known in advance: no walk at
 * all, one reader per processor takes the next name of the list, opens the
 * file, reads it in 256 KiB blocks and closes it.  Plain it is the limit of
 * the opens and reads alone (L1); with --crc every byte also goes through the
 * kit's Crc32Update (L2).  Any program that must sum every file needs at
 * least L2, whatever its walk costs.
 *
 *   limit-list [-j N] [--crc] LIST     prints "files N bytes B readers R"
 *
 * LIST holds the names, each ended by a NUL (find -print0); it is read
 * whole before the clock the caller runs means anything, so the list's own
 * cost is one read.  R is the number of processors this process may run on
 * (its affinity, so taskset counts) unless -j says otherwise.  Each reader
 * opens and closes in a descriptor table of its own, as a program built for
 * this would: readers sharing the process's one table spent three quarters of
 * their time on its lock in the kernel, and the limit was five times too weak.
 */
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "limitargs.h"
#include "crc32.h"

static const size_t kBlock = 256 << 10;

static std::vector<const char *> names;
static std::atomic<size_t> iNext{0};
static bool fCrc;
static std::atomic<int> cShared{0};

struct Reader {
    pthread_t tid;
    uint64_t cFiles, cBytes;
    ULONG ulMix;        /* the CRCs folded together, so no read is dead code */
};

/* ReaderMain - takes names until the list is done; pv is its Reader. */
static void *ReaderMain(void *pv)
{
    Reader *pR = (Reader *)pv;
    if (!LimitOwnFileTable())
        cShared++;
    unsigned char *pbBuf = (unsigned char *)malloc(kBlock);
    if (!pbBuf)
        return NULL;
    for (;;) {
        size_t i = iNext.fetch_add(1, std::memory_order_relaxed);
        if (i >= names.size())
            break;
        int fd = open(names[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ULONG ulCrc = 0;
        ssize_t n;
        while ((n = read(fd, pbBuf, kBlock)) > 0) {
            pR->cBytes += (uint64_t)n;
            if (fCrc)
                ulCrc = Crc32Update(ulCrc, pbBuf, (size_t)n);
        }
        close(fd);
        pR->cFiles++;
        pR->ulMix ^= ulCrc;
    }
    free(pbBuf);
    return NULL;
}

int main(int argc, char **argv)
{
    int cReaders;
    const char *pszList;
    if (!LimitArgs(argc, argv, "--crc", &fCrc, &cReaders, &pszList)) {
        fprintf(stderr, "usage: limit-list [-j N] [--crc] LIST\n");
        return 2;
    }
    FILE *pf = fopen(pszList, "rb");
    if (!pf) {
        perror(pszList);
        return 1;
    }
    std::vector<char> text;
    char ach[65536];
    size_t cb;
    while ((cb = fread(ach, 1, sizeof ach, pf)) > 0)
        text.insert(text.end(), ach, ach + cb);
    fclose(pf);
    if (!text.empty() && text.back() != '\0')
        text.push_back('\0');
    for (size_t off = 0; off < text.size(); off += strlen(&text[off]) + 1)
        names.push_back(&text[off]);
    if (fCrc)
        Crc32BuildTables();

    std::vector<Reader> readers((size_t)cReaders);
    for (Reader &r : readers) {
        r.cFiles = r.cBytes = 0;
        r.ulMix = 0;
        if (pthread_create(&r.tid, NULL, ReaderMain, &r) != 0) {
            perror("pthread_create");
            return 1;
        }
    }
    uint64_t cFiles = 0, cBytes = 0;
    ULONG ulMix = 0;
    for (Reader &r : readers) {
        pthread_join(r.tid, NULL);
        cFiles += r.cFiles;
        cBytes += r.cBytes;
        ulMix ^= r.ulMix;
    }
    LimitSayShared("limit-list", cShared.load(), cReaders);
    printf("files %llu bytes %llu readers %d", (unsigned long long)cFiles, (unsigned long long)cBytes,
           cReaders);
    if (fCrc)
        printf(" crcs %08lx", (unsigned long)ulMix);
    printf("\n");
    return 0;
}

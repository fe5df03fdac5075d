/*
 * gen_workload - builds the synthetic benchmark trees from a fixed seed, so
 * every machine and every run measures the same bytes and the same names.
 *
 *   gen_workload big   DIR   one file of 2 GiB: DIR/big.bin
 *   gen_workload small DIR   100,000 files of 0 to 16,384 bytes in 2,000
 *                            folders: 40 top folders, each with 49 below it
 *   gen_workload million DIR 1,000,000 files of 0 to 16,384 bytes in 20,000
 *                            folders: 200 top folders, each with 99 below it
 *                            (the small tree's 50 files a folder, ten times over)
 *   gen_workload missing DIR DIR/full/flat: one folder of 200,000 files of 0 to
 *                            4,096 bytes; DIR/gone/flat: hard links to the same
 *                            files less every 100th (2,000 gone), so a capsule of
 *                            full checked against gone misses 2,000 names in one
 *                            large folder, at no cost in disk space
 *   gen_workload huge DIR    DIR/full/flat: one folder of 1,000,000 files of 0 to
 *                            64 bytes; DIR/gone/flat: hard links to the same
 *                            files less every 10,000th (100 gone), so a check
 *                            misses 100 names in one huge folder
 *
 * A finished tree gets DIR.done beside it (outside the walked tree) holding
 * the generator's parameters; a later run with the same parameters reuses the
 * tree, anything else builds it again from scratch.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static const uint64_t kSeed = 0x4b617276657821ULL;
static const uint64_t kBigBytes = 2ULL << 30;
static const int kSmallMax = 16384;

struct TreeShape {
    int cTop, cSub, cFiles, cbMax;
    uint64_t seedXor;
};
/* 40 + 40 * 49 = 2,000 folders; 200 + 200 * 99 = 20,000 folders */
static const TreeShape kSmall = {40, 49, 100000, kSmallMax, 0x5a5a5a5aULL};
static const TreeShape kMillion = {200, 99, 1000000, kSmallMax, 0x3c3c3c3cULL};
static const int kFlatFiles = 200000;
static const int kFlatMax = 4096;
static const int kGoneEvery = 100;
static const int kHugeFiles = 1000000;
static const int kHugeMax = 64;
static const int kHugeGoneEvery = 10000;

/* splitmix64: tiny, fast and the same on every host. */
static uint64_t Next(uint64_t *pState)
{
    uint64_t z = (*pState += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

static void Fill(uint64_t *pState, unsigned char *pb, size_t cb)
{
    size_t i = 0;
    for (; i + 8 <= cb; i += 8) {
        uint64_t v = Next(pState);
        memcpy(pb + i, &v, 8);
    }
    if (i < cb) {
        uint64_t v = Next(pState);
        memcpy(pb + i, &v, cb - i);
    }
}

static bool WriteAll(const std::string &path, const unsigned char *pb, size_t cb)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    while (cb > 0) {
        ssize_t n = write(fd, pb, cb);
        if (n <= 0) {
            close(fd);
            return false;
        }
        pb += n;
        cb -= (size_t)n;
    }
    return close(fd) == 0;
}

static bool MakeBig(const std::string &dir)
{
    fs::create_directories(dir);
    std::string path = dir + "/big.bin";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    uint64_t state = kSeed;
    std::vector<unsigned char> buf(1 << 20);
    for (uint64_t done = 0; done < kBigBytes; done += buf.size()) {
        Fill(&state, buf.data(), buf.size());
        if (write(fd, buf.data(), buf.size()) != (ssize_t)buf.size()) {
            close(fd);
            return false;
        }
    }
    return close(fd) == 0;
}

static bool MakeTree(const std::string &dir, const TreeShape &shape)
{
    std::vector<std::string> folders;
    char name[64];
    for (int t = 0; t < shape.cTop; t++) {
        snprintf(name, sizeof name, shape.cTop > 100 ? "dir%03d" : "dir%02d", t);
        std::string top = dir + "/" + name;
        folders.push_back(top);
        for (int s = 0; s < shape.cSub; s++) {
            snprintf(name, sizeof name, "/sub%02d", s);
            folders.push_back(top + name);
        }
    }
    for (const std::string &f : folders)
        fs::create_directories(f);

    uint64_t state = kSeed ^ shape.seedXor;
    std::vector<unsigned char> buf((size_t)shape.cbMax);
    for (int i = 0; i < shape.cFiles; i++) {
        size_t cb = (size_t)(Next(&state) % (uint64_t)(shape.cbMax + 1));
        Fill(&state, buf.data(), cb);
        snprintf(name, sizeof name, shape.cFiles > 100000 ? "/file%07d.bin" : "/file%05d.bin", i);
        if (!WriteAll(folders[(size_t)i % folders.size()] + name, buf.data(), cb))
            return false;
    }
    return true;
}

/* One flat folder of cFiles files of 0 to cbMax bytes under DIR/full, and
 * hard links to them less every iGoneEvery-th under DIR/gone. */
static bool MakeFlat(const std::string &dir, int cFiles, int cbMax, int iGoneEvery, uint64_t seedXor)
{
    std::string full = dir + "/full/flat", gone = dir + "/gone/flat";
    fs::create_directories(full);
    fs::create_directories(gone);
    uint64_t state = kSeed ^ seedXor;
    std::vector<unsigned char> buf((size_t)cbMax);
    char name[64];
    for (int i = 0; i < cFiles; i++) {
        size_t cb = (size_t)(Next(&state) % (uint64_t)(cbMax + 1));
        Fill(&state, buf.data(), cb);
        snprintf(name, sizeof name, cFiles > 999999 ? "/file%07d.bin" : "/file%06d.bin", i);
        if (!WriteAll(full + name, buf.data(), cb))
            return false;
        if (i % iGoneEvery != 0 && link((full + name).c_str(), (gone + name).c_str()) != 0)
            return false;
    }
    return true;
}

int main(int argc, char **argv)
{
    if (argc != 3 || (strcmp(argv[1], "big") && strcmp(argv[1], "small") && strcmp(argv[1], "million") &&
                      strcmp(argv[1], "missing") && strcmp(argv[1], "huge"))) {
        fprintf(stderr, "usage: gen_workload big|small|million|missing|huge DIR\n");
        return 2;
    }
    std::string kind = argv[1];
    std::string dir = argv[2];
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();

    char params[160];
    if (kind == "big")
        snprintf(params, sizeof params, "big seed=%llx bytes=%llu\n",
                 (unsigned long long)kSeed, (unsigned long long)kBigBytes);
    else if (kind == "missing")
        snprintf(params, sizeof params, "missing seed=%llx files=%d max=%d gone=1/%d\n",
                 (unsigned long long)kSeed, kFlatFiles, kFlatMax, kGoneEvery);
    else if (kind == "huge")
        snprintf(params, sizeof params, "huge seed=%llx files=%d max=%d gone=1/%d\n",
                 (unsigned long long)kSeed, kHugeFiles, kHugeMax, kHugeGoneEvery);
    else {
        const TreeShape &shape = kind == "small" ? kSmall : kMillion;
        snprintf(params, sizeof params, "%s seed=%llx files=%d dirs=%d max=%d\n", kind.c_str(),
                 (unsigned long long)kSeed, shape.cFiles, shape.cTop * (1 + shape.cSub), shape.cbMax);
    }

    std::string stamp = dir + ".done";
    FILE *pf = fopen(stamp.c_str(), "r");
    if (pf) {
        char have[160] = "";
        size_t n = fread(have, 1, sizeof have - 1, pf);
        fclose(pf);
        have[n] = '\0';
        if (strcmp(have, params) == 0 && fs::is_directory(dir)) {
            printf("reusing %s\n", dir.c_str());
            return 0;
        }
    }

    std::error_code ec;
    fs::remove(stamp, ec);
    fs::remove_all(dir, ec);
    printf("building %s (%s workload)\n", dir.c_str(), kind.c_str());
    fflush(stdout);
    bool ok = kind == "big"       ? MakeBig(dir)
              : kind == "missing" ? MakeFlat(dir, kFlatFiles, kFlatMax, kGoneEvery, 0x7e7e7e7eULL)
              : kind == "huge"    ? MakeFlat(dir, kHugeFiles, kHugeMax, kHugeGoneEvery, 0x1d1d1d1dULL)
              : MakeTree(dir, kind == "small" ? kSmall : kMillion);
    if (!ok) {
        fprintf(stderr, "gen_workload: cannot write %s: %s\n", dir.c_str(), strerror(errno));
        return 1;
    }
    pf = fopen(stamp.c_str(), "w");
    if (!pf || fputs(params, pf) < 0 || fclose(pf) != 0) {
        fprintf(stderr, "gen_workload: cannot write %s\n", stamp.c_str());
        return 1;
    }
    return 0;
}

/*
 * gen_workload - builds the synthetic benchmark trees from a fixed seed, so
 * every machine and every run measures the same bytes and the same names.
 *
 *   gen_workload big   DIR   one file of 2 GiB: DIR/big.bin
 *   gen_workload small DIR   100,000 files of 0 to 16,384 bytes in 2,000
 *                            folders: 40 top folders, each with 49 below it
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
static const int kTopDirs = 40;
static const int kSubDirs = 49;           /* 40 + 40 * 49 = 2,000 folders */
static const int kSmallFiles = 100000;
static const int kSmallMax = 16384;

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

static bool MakeSmall(const std::string &dir)
{
    std::vector<std::string> folders;
    char name[64];
    for (int t = 0; t < kTopDirs; t++) {
        snprintf(name, sizeof name, "dir%02d", t);
        std::string top = dir + "/" + name;
        folders.push_back(top);
        for (int s = 0; s < kSubDirs; s++) {
            snprintf(name, sizeof name, "/sub%02d", s);
            folders.push_back(top + name);
        }
    }
    for (const std::string &f : folders)
        fs::create_directories(f);

    uint64_t state = kSeed ^ 0x5a5a5a5aULL;
    std::vector<unsigned char> buf(kSmallMax);
    for (int i = 0; i < kSmallFiles; i++) {
        size_t cb = (size_t)(Next(&state) % (kSmallMax + 1));
        Fill(&state, buf.data(), cb);
        snprintf(name, sizeof name, "/file%05d.bin", i);
        if (!WriteAll(folders[(size_t)i % folders.size()] + name, buf.data(), cb))
            return false;
    }
    return true;
}

int main(int argc, char **argv)
{
    if (argc != 3 || (strcmp(argv[1], "big") && strcmp(argv[1], "small"))) {
        fprintf(stderr, "usage: gen_workload big|small DIR\n");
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
    else
        snprintf(params, sizeof params, "small seed=%llx files=%d dirs=%d max=%d\n",
                 (unsigned long long)kSeed, kSmallFiles, kTopDirs * (1 + kSubDirs), kSmallMax);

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
    bool ok = kind == "big" ? MakeBig(dir) : MakeSmall(dir);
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

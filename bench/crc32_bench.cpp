/*
 * crc32_bench - CRC-32 speed: on a file in the page cache (plain reading as
 * the limit, Crc32Stream with each kernel, the byte-at-a-time fgetc loop,
 * zlib's crc32 as a peer) and on memory buffers (each kernel, zlib).
 *
 * The file is KARVEX_BENCH_FILE (default /tmp/karvex-crc32-bench.bin) of
 * KARVEX_BENCH_MIB MiB (default 1024); it is made once with random bytes,
 * reused while its size fits, and read once before the runs so that it is
 * in the page cache.  Throughput is bytes_per_second in the output.
 *
 *   build/release/bin/crc32_bench                       everything
 *   build/release/bin/crc32_bench --benchmark_filter=File
 */
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "crc32.h"
#include "crt.h"

namespace {

const size_t cbReadBlock = 256 * 1024;      /* what Crc32Stream reads at a time */

std::string BenchFile()
{
    const char *psz = getenv("KARVEX_BENCH_FILE");
    return psz && *psz ? psz : "/tmp/karvex-crc32-bench.bin";
}

size_t BenchFileSize()
{
    const char *psz = getenv("KARVEX_BENCH_MIB");
    long mib = psz && *psz ? atol(psz) : 1024;
    return (size_t)(mib > 0 ? mib : 1024) << 20;
}

/* Makes the file when it is missing or of another size, then reads it once. */
const std::string &PreparedFile()
{
    static std::string path;
    if (!path.empty())
        return path;
    path = BenchFile();
    const size_t cb = BenchFileSize();
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || (size_t)st.st_size != cb) {
        FILE *pf = fopen(path.c_str(), "wb");
        if (!pf) {
            perror(path.c_str());
            exit(1);
        }
        std::mt19937_64 gen(1);
        std::vector<unsigned long long> block(cbReadBlock / 8);
        for (size_t done = 0; done < cb; done += cbReadBlock) {
            for (auto &w : block)
                w = gen();
            fwrite(block.data(), 1, std::min(cbReadBlock, cb - done), pf);
        }
        fclose(pf);
    }
    std::vector<char> buf(cbReadBlock);
    FILE *pf = fopen(path.c_str(), "rb");
    while (fread(buf.data(), 1, buf.size(), pf) == buf.size()) {
    }
    fclose(pf);
    return path;
}

/* The file through the C library (range 0) or through the kit's own
 * stream open, CrtFopen on the OS/2 path (range 1: drive C: is the host
 * root), which is how both programs open the files they sum. */
FILE *OpenPrepared(int iHow)
{
    FILE *pf = iHow == 0 ? fopen(PreparedFile().c_str(), "rb")
                         : CrtFopen(("C:" + PreparedFile()).c_str(), "rb");
    if (!pf) {
        perror(PreparedFile().c_str());
        exit(1);
    }
    return pf;
}

const char *OpenLabel(int iHow)
{
    return iHow == 0 ? "fopen" : "CrtFopen";
}

/* Forces the kernel for one benchmark; false (and the benchmark skipped)
 * when the CPU lacks it. */
bool Force(benchmark::State &state, int kernel)
{
    if (kernel >= CRC32_KERNEL_COUNT) {
        Crc32ForceKernel(CRC32_KERNEL_COUNT);
        state.SetLabel(std::string("auto: ") + Crc32KernelName(Crc32ActiveKernel()));
        return true;
    }
    if (!Crc32ForceKernel((CRC32KERNEL)kernel)) {
        state.SkipWithError("kernel not available on this CPU");
        return false;
    }
    state.SetLabel(Crc32KernelName((CRC32KERNEL)kernel));
    return true;
}

/* ---- On the file ------------------------------------------------------- */

/* The limit: the file into memory in blocks, nothing computed. */
void BM_FileRead(benchmark::State &state)
{
    const size_t cbBlock = (size_t)state.range(1);
    FILE *pf = OpenPrepared((int)state.range(0));
    state.SetLabel(OpenLabel((int)state.range(0)));
    char *pb = (char *)malloc(cbBlock);
    size_t cbTotal = 0;
    for (auto _ : state) {
        rewind(pf);
        size_t cb;
        while ((cb = fread(pb, 1, cbBlock, pf)) > 0)
            cbTotal += cb;
        benchmark::DoNotOptimize(pb[0]);
    }
    state.SetBytesProcessed((int64_t)cbTotal);
    free(pb);
    fclose(pf);
}
BENCHMARK(BM_FileRead)->ArgsProduct({{0, 1}, {256 << 10, 1 << 20}})->Unit(benchmark::kMillisecond)->UseRealTime();

/* Crc32Stream with the kernel range(1) (CRC32_KERNEL_COUNT: automatic). */
void BM_FileCrc32Stream(benchmark::State &state)
{
    if (!Force(state, (int)state.range(1)))
        return;
    state.SetLabel(std::string(OpenLabel((int)state.range(0))) + ", " + Crc32KernelName(Crc32ActiveKernel()));
    FILE *pf = OpenPrepared((int)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32Stream(pf));
    state.SetBytesProcessed((int64_t)(state.iterations() * BenchFileSize()));
    fclose(pf);
    Crc32ForceKernel(CRC32_KERNEL_COUNT);
}
BENCHMARK(BM_FileCrc32Stream)
    ->ArgsProduct({{0, 1}, {CRC32_KERNEL_COUNT}})
    ->ArgsProduct({{0}, {CRC32_KERNEL_VPCLMUL, CRC32_KERNEL_VPCLMUL256, CRC32_KERNEL_PCLMUL,
                         CRC32_KERNEL_SLICE16}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

/* The textbook stream loop: one fgetc and one table step per byte. */
void BM_FileFgetcLoop(benchmark::State &state)
{
    Crc32BuildTables();
    FILE *pf = OpenPrepared(0);
    for (auto _ : state) {
        rewind(pf);
        ULONG reg = 0xFFFFFFFFu;
        int ch;
        while ((ch = fgetc(pf)) != EOF)
            reg = (reg >> 8) ^ aulCrcTable[(reg ^ (ULONG)ch) & 0xFF];
        benchmark::DoNotOptimize(reg);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * BenchFileSize()));
    fclose(pf);
}
BENCHMARK(BM_FileFgetcLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

/* The peer: zlib's crc32 over the same blocks. */
void BM_FileZlib(benchmark::State &state)
{
    FILE *pf = OpenPrepared(0);
    unsigned char *pb = (unsigned char *)malloc(cbReadBlock);
    for (auto _ : state) {
        rewind(pf);
        uLong crc = crc32(0L, Z_NULL, 0);
        size_t cb;
        while ((cb = fread(pb, 1, cbReadBlock, pf)) > 0)
            crc = crc32(crc, pb, (uInt)cb);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * BenchFileSize()));
    free(pb);
    fclose(pf);
}
BENCHMARK(BM_FileZlib)->Unit(benchmark::kMillisecond)->UseRealTime();

/* ---- On memory ---------------------------------------------------------- */

std::vector<unsigned char> &Buffer(size_t cb)
{
    static std::vector<unsigned char> buf;
    if (buf.size() < cb) {
        std::mt19937 gen(2);
        buf.resize(cb);
        for (auto &b : buf)
            b = (unsigned char)gen();
    }
    return buf;
}

/* Crc32Update with kernel range(0) on a buffer of range(1) bytes. */
void BM_MemKernel(benchmark::State &state)
{
    if (!Force(state, (int)state.range(0)))
        return;
    const size_t cb = (size_t)state.range(1);
    const unsigned char *pb = Buffer(cb).data();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32Update(0, pb, cb));
    state.SetBytesProcessed((int64_t)(state.iterations() * cb));
    Crc32ForceKernel(CRC32_KERNEL_COUNT);
}
BENCHMARK(BM_MemKernel)
    ->ArgsProduct({{CRC32_KERNEL_BYTEWISE, CRC32_KERNEL_SLICE16, CRC32_KERNEL_PCLMUL,
                    CRC32_KERNEL_VPCLMUL256, CRC32_KERNEL_VPCLMUL},
                   {64, 4096, 256 << 10, 64 << 20}});

void BM_MemZlib(benchmark::State &state)
{
    const size_t cb = (size_t)state.range(0);
    const unsigned char *pb = Buffer(cb).data();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, pb, (uInt)cb));
    state.SetBytesProcessed((int64_t)(state.iterations() * cb));
}
BENCHMARK(BM_MemZlib)->Arg(64)->Arg(4096)->Arg(256 << 10)->Arg(64 << 20);

}  // namespace

BENCHMARK_MAIN();

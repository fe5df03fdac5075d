/*
 * open_bench - the cost of DosOpen and DosClose of one file on a mapped
 * drive: a plain file (no link on the way), a file reached through a link
 * inside the drive (by relative and by absolute target), and a name that
 * differs from the file's in case.  Run
 * with KARVEX_HOST_WITHOUT=proc (or openat2) to time the layer's fallbacks.
 *
 * The open asks for sequential reading, as the kit's reader does.  The
 * drive is a small tree made under KARVEX_BENCH_DIR (default /tmp)
 * and removed afterwards.
 *
 *   build/release/bin/open_bench
 *   build/release/bin/open_bench --benchmark_filter=Link
 */
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "doscalls.h"
#include "dosfile.h"

namespace {

std::string g_sRoot;

/* Makes root/d/sub/file.txt, root/d/sub/link -> file.txt and root/d/sub/abs
 * -> root/d/sub/file.txt, maps D: on root/d. */
bool MakeTree()
{
    const char *pszDir = getenv("KARVEX_BENCH_DIR");
    std::string sTemplate =
        std::string(pszDir && *pszDir ? pszDir : "/tmp") + "/karvex-open-XXXXXX";
    char szRoot[512];
    snprintf(szRoot, sizeof szRoot, "%s", sTemplate.c_str());
    if (mkdtemp(szRoot) == nullptr)
        return false;
    g_sRoot = szRoot;
    std::string sD = g_sRoot + "/d", sSub = sD + "/sub";
    if (mkdir(sD.c_str(), 0755) != 0 || mkdir(sSub.c_str(), 0755) != 0)
        return false;
    FILE *pf = fopen((sSub + "/file.txt").c_str(), "wb");
    if (pf == nullptr)
        return false;
    fputs("bench", pf);
    fclose(pf);
    if (symlink("file.txt", (sSub + "/link").c_str()) != 0 ||
        symlink((sSub + "/file.txt").c_str(), (sSub + "/abs").c_str()) != 0)
        return false;
    setenv("OS2_DRIVE_D", sD.c_str(), 1);
    return true;
}

void RemoveTree()
{
    std::string sSub = g_sRoot + "/d/sub";
    unlink((sSub + "/link").c_str());
    unlink((sSub + "/abs").c_str());
    unlink((sSub + "/file.txt").c_str());
    rmdir(sSub.c_str());
    rmdir((g_sRoot + "/d").c_str());
    rmdir(g_sRoot.c_str());
}

void OpenClose(benchmark::State &state, const char *pszPath)
{
    for (auto _ : state) {
        HFILE hf;
        ULONG ulAction;
        APIRET rc = DosOpen(pszPath, &hf, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                            OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | OPEN_FLAGS_SEQUENTIAL,
                            nullptr);
        if (rc != NO_ERROR) {
            state.SkipWithError("DosOpen failed");
            break;
        }
        DosClose(hf);
    }
}

void BM_OpenPlain(benchmark::State &state) { OpenClose(state, "D:\\sub\\file.txt"); }
void BM_OpenLink(benchmark::State &state) { OpenClose(state, "D:\\sub\\link"); }
void BM_OpenLinkAbsolute(benchmark::State &state) { OpenClose(state, "D:\\sub\\abs"); }
void BM_OpenFolded(benchmark::State &state) { OpenClose(state, "D:\\SUB\\File.txt"); }
BENCHMARK(BM_OpenPlain);
BENCHMARK(BM_OpenLink);
BENCHMARK(BM_OpenLinkAbsolute);
BENCHMARK(BM_OpenFolded);

}  // namespace

int main(int argc, char **argv)
{
    if (!MakeTree()) {
        fprintf(stderr, "open_bench: cannot make its tree under KARVEX_BENCH_DIR or /tmp\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveTree();
    return 0;
}

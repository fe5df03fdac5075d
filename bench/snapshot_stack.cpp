/*
 * snapshot_stack - how much stack the snapshot job takes on the deepest
 * tree a 259-character path allows (127 levels of one-letter directories,
 * a file at the bottom, one more directory too deep to search), so that
 * SNAPSHOT_STACK_SIZE is a measured value.
 *
 * The job runs on a thread whose stack is ours: painted with a pattern
 * first, scanned after the job for the deepest byte it changed.  The
 * figure includes the thread's start-up and its thread-local block.
 *
 *   snapshot_stack [levels]     (default 127)
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "agent.h"
#include "capsule.h"
#include "crc32.h"
#include "doscalls.h"
#include "fsquery.h"

namespace fs = std::filesystem;

namespace {

const size_t cbArena = 4u << 20;
const unsigned char bPaint = 0xA5;

void *JobThread(void *)
{
    SnapshotThread(nullptr);
    return nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    int cLevels = argc > 1 ? atoi(argv[1]) : 127;

    char szTmpl[] = "/tmp/karvex-stack-XXXXXX";
    if (!mkdtemp(szTmpl)) {
        perror("mkdtemp");
        return 1;
    }
    fs::path root(szTmpl);
    fs::path deep = root / "c";
    for (int i = 0; i < cLevels; i++)
        deep /= "a";
    fs::create_directories(deep / "a");
    std::ofstream(deep / "f") << "deep";
    fs::create_directories(root / "c" / "HOME");
    fs::create_directories(root / "work");

    setenv("OS2_DRIVE_C", (root / "c").c_str(), 1);
    setenv("OS2_BOOT_DRIVE", "C", 1);
    setenv("HOME", "C:\\HOME", 1);
    if (chdir((root / "work").c_str()) != 0) {
        perror("chdir");
        return 1;
    }

    /* The agent's start-up, minus the window. */
    QueryBootDrive();
    snprintf(szHome, sizeof(szHome), "%s", getenv("HOME"));
    Crc32BuildTables();
    SnapshotSetupWalker();
    CapsuleAgentStoreDir(szStoreDir, sizeof(szStoreDir), szHome);
    DosCreateDir(szStoreDir, nullptr);

    void *pArena = mmap(nullptr, cbArena, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pArena == MAP_FAILED) {
        perror("mmap");
        return 1;
    }
    memset(pArena, bPaint, cbArena);

    /* The job's console lines are not what is measured here. */
    fflush(stdout);
    FILE *pfOut = freopen("/dev/null", "w", stdout);
    (void)pfOut;

    pthread_attr_t attr;
    pthread_t tid;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, pArena, cbArena);
    if (pthread_create(&tid, &attr, JobThread, nullptr) != 0) {
        fprintf(stderr, "pthread_create failed\n");
        return 1;
    }
    pthread_join(tid, nullptr);
    pthread_attr_destroy(&attr);

    const unsigned char *pb = static_cast<const unsigned char *>(pArena);
    size_t iLowest = 0;
    while (iLowest < cbArena && pb[iLowest] == bPaint)
        iLowest++;
    size_t cbUsed = cbArena - iLowest;

#if defined(__SANITIZE_ADDRESS__)
    const char *pszBuild = "AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    const char *pszBuild = "AddressSanitizer";
#else
    const char *pszBuild = "plain";
#endif
#else
    const char *pszBuild = "plain";
#endif
    fprintf(stderr, "snapshot job stack, %s build, %d levels: %zu bytes used (%.0f per level); "
                    "SNAPSHOT_STACK_SIZE is %u\n",
            pszBuild, cLevels, cbUsed, (double)cbUsed / (cLevels + 1), (unsigned)SNAPSHOT_STACK_SIZE);

    munmap(pArena, cbArena);
    fs::remove_all(root);
    return 0;
}

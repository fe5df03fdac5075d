/*
 * hold_wrap - holds a snapshot job at a chosen file of its walk, for the
 * programs linked with --wrap of FileSumsQueue (karvex_agent_clock; the
 * kit's functions have C++ linkage, so the link names its mangled symbol,
 * _Z13FileSumsQueuePKcj), so that a
 * test makes jobs of several processes overlap on one store without
 * guessing at times.
 *
 * With KARVEX_TEST_HOLD=FOLDER in the environment, the job's walk, as it
 * queues the file KARVEX_TEST_HOLD_AT (its path below the drive's root;
 * unset: the first file queued), creates FOLDER/held and waits until
 * FOLDER/go exists, then goes on.  By then its capsule directory and its
 * crcdata.new exist.  A job that is never let go goes on after a minute,
 * so that a broken test ends.  Without the variable the call is the file
 * sums' own.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "filesums.h"

extern "C" void __real__Z13FileSumsQueuePKcj(PCSZ pszPath, ULONG ulCrcWas);

namespace {

bool g_fHeld = false;       /* the job's own thread alone queues files */

bool IsHoldPoint(PCSZ pszPath)
{
    const char *pszAt = getenv("KARVEX_TEST_HOLD_AT");
    if (pszAt == nullptr)
        return true;
    return strlen(pszPath) > 3 && strcmp(pszPath + 3, pszAt) == 0;
}

void Hold(const std::string &folder)
{
    int fd = open((folder + "/held").c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0)
        close(fd);
    auto tmEnd = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (access((folder + "/go").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < tmEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

extern "C" void __wrap__Z13FileSumsQueuePKcj(PCSZ pszPath, ULONG ulCrcWas)
{
    const char *pszFolder = getenv("KARVEX_TEST_HOLD");
    if (pszFolder != nullptr && !g_fHeld && IsHoldPoint(pszPath)) {
        g_fHeld = true;
        Hold(pszFolder);
    }
    __real__Z13FileSumsQueuePKcj(pszPath, ulCrcWas);
}

/*
 * fault_driver - the agent's start-up without its window, then one snapshot
 * job during which one file-system fault is made to happen at a chosen
 * moment: just before the job records a chosen file, that is after the
 * directory search listed it and before the job sizes and opens it.
 *
 *   fault_driver [--uid N] [--ahead on|off] [--views-still] [--served FILE]
 *                [FAULT REL HOSTPATH]
 *
 *   FAULT     what happens to HOSTPATH when the job reaches the file whose
 *             path relative to the drive's root is REL (as the CSV holds it):
 *     vanish       the file is removed
 *     shrink       the file is cut to 3 bytes
 *     grow         4096 bytes are appended to the file
 *     fifo         the file is replaced by a named pipe with no writer
 *     rmtree       the folder HOSTPATH is removed with all it holds (a
 *                  folder the walk has listed but not entered yet)
 *     grow-during  a writer keeps appending 1 KiB of "g" to the file from
 *                  just before the job queues it to the end of the job, so
 *                  that it changes while it is read, by the job itself or
 *                  by worker threads, in one piece or several
 *     shrink-during  a writer keeps cutting the file and filling it again
 *                  with 1 KiB of "g", for as long
 *     exchange     every entry X.next of the folder HOSTPATH trades places
 *                  with X in one step (a file with a folder, a link with
 *                  another link), once every folder the layer is listing
 *                  ahead of the walk has been listed
 *   --uid N   drop to user and group N first (exit 77 when refused)
 *   --ahead on|off   the search-ahead forced on or off, whatever the
 *             threads say
 *   --views-still    folders built just now count as still for the
 *             layer's cached views (the rule's clock moved a minute on)
 *   --served FILE    writes how many searches listings made ahead answered
 *
 * Exit 3 when the fault was never triggered: the test's REL named nothing
 * the walk visited.
 */
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <dirent.h>
#include <sys/syscall.h>

#include <chrono>
#include <vector>

#include "agent.h"
#include "capsule.h"
#include "crc32.h"
#include "doscalls.h"
#include "fsquery.h"
#include "rcopy.h"
#include "snapshot.h"
#include "walk/walk.h"

namespace {

std::string g_sFault, g_sRel, g_sHost;
bool g_fTriggered = false;

/* Appends or cuts HOSTPATH until told to stop, so the job's read of the file
 * meets a file that changes under it. */
std::atomic<bool> g_fWriterStop(false);

void Writer(bool fGrow)
{
    std::string sChunk(1024, 'g');
    while (!g_fWriterStop.load()) {
        int fd = open(g_sHost.c_str(), O_WRONLY | (fGrow ? O_APPEND : O_TRUNC));
        if (fd < 0)
            break;
        if (write(fd, sChunk.data(), sChunk.size()) < 0) {
            close(fd);
            break;
        }
        close(fd);
        /* Growing without end would make the read endless; cap the file. */
        struct stat st;
        if (fGrow && stat(g_sHost.c_str(), &st) == 0 && st.st_size > 64 * 1024 * 1024)
            break;
    }
}

bool EndsWithRel(const char *pszSource)
{
    size_t cch = strlen(pszSource);
    return cch > 3 && g_sRel == pszSource + 3;
}

void MakeFault()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (g_sFault == "vanish") {
        fs::remove(g_sHost, ec);
    } else if (g_sFault == "shrink") {
        fs::resize_file(g_sHost, 3, ec);
    } else if (g_sFault == "grow") {
        int fd = open(g_sHost.c_str(), O_WRONLY | O_APPEND);
        std::string s(4096, '+');
        if (fd >= 0 && write(fd, s.data(), s.size()) != (ssize_t)s.size())
            fprintf(stderr, "fault_driver: short append\n");
        if (fd >= 0)
            close(fd);
    } else if (g_sFault == "fifo") {
        fs::remove(g_sHost, ec);
        if (mkfifo(g_sHost.c_str(), 0644) != 0)
            perror("fault_driver: mkfifo");
    } else if (g_sFault == "rmtree") {
        fs::remove_all(g_sHost, ec);
    } else if (g_sFault == "exchange") {
        /* What the workers are listing now is let finish, so that the
         * walk meets listings made before the turn. */
        auto tmEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            HostFindAheadCounts counts;
            HostFindAheadQuery(&counts, nullptr);
            if ((counts.cBusy == 0 && (counts.cWaiting == 0 || counts.cAhead >= counts.cWindow)) ||
                std::chrono::steady_clock::now() > tmEnd)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::vector<std::string> asNext;
        for (const auto &e : fs::directory_iterator(g_sHost, ec)) {
            std::string sName = e.path().filename().string();
            if (sName.size() > 5 && sName.compare(sName.size() - 5, 5, ".next") == 0)
                asNext.push_back(sName.substr(0, sName.size() - 5));
        }
        for (const std::string &sName : asNext) {
            std::string sA = g_sHost + "/" + sName + ".next", sB = g_sHost + "/" + sName;
            if (syscall(SYS_renameat2, AT_FDCWD, sA.c_str(), AT_FDCWD, sB.c_str(), 2 /* exchange */) != 0)
                perror("fault_driver: renameat2");
        }
    }
    if (ec)
        fprintf(stderr, "fault_driver: %s %s: %s\n", g_sFault.c_str(), g_sHost.c_str(),
                ec.message().c_str());
}

std::thread g_writer;

USHORT FaultAction(PSZ pszSource, PSZ pszTarget)
{
    if (g_fTriggered || !EndsWithRel(pszSource))
        return RecordFile(pszSource, pszTarget);
    g_fTriggered = true;
    if (g_sFault == "grow-during" || g_sFault == "shrink-during")
        g_writer = std::thread(Writer, g_sFault == "grow-during");
    else
        MakeFault();
    return RecordFile(pszSource, pszTarget);
}

}  // namespace

int main(int argc, char **argv)
{
    int i = 1;
    if (i + 1 < argc && strcmp(argv[i], "--uid") == 0) {
        long lUid = atol(argv[i + 1]);
        i += 2;
        if (setgroups(0, nullptr) != 0 || setgid((gid_t)lUid) != 0 || setuid((uid_t)lUid) != 0) {
            perror("fault_driver: cannot change user");
            return 77;
        }
    }
    const char *pszServed = nullptr;
    for (;;) {
        if (i + 1 < argc && strcmp(argv[i], "--ahead") == 0) {
            HostFindAheadForce(strcmp(argv[i + 1], "on") == 0 ? 1 : 0);
            i += 2;
        } else if (i < argc && strcmp(argv[i], "--views-still") == 0) {
            HostViewShiftClock(60);
            i++;
        } else if (i + 1 < argc && strcmp(argv[i], "--served") == 0) {
            pszServed = argv[i + 1];
            i += 2;
        } else {
            break;
        }
    }
    if (i + 3 == argc) {
        g_sFault = argv[i];
        g_sRel = argv[i + 1];
        g_sHost = argv[i + 2];
    } else if (i != argc) {
        fprintf(stderr, "usage: fault_driver [--uid N] [--ahead on|off] [--views-still] [--served FILE] "
                        "[FAULT REL HOSTPATH]\n");
        return 2;
    }

    /* The agent's start-up, minus the process type and the window. */
    QueryBootDrive();
    AgentReadHome();
    Crc32BuildTables();
    SnapshotSetupWalker();
    AgentMakeStore();
    if (!g_sFault.empty()) {
        static const RCOPYVARIANT varFault = {FaultAction, IsIgnoredDir, TRUE, TRUE, IsIncludedDir};
        RCopySetVariant(&varFault);
    }

    SnapshotThread(nullptr);
    g_fWriterStop.store(true);
    if (g_writer.joinable())
        g_writer.join();
    fflush(stdout);
    if (pszServed != nullptr) {
        HostFindAheadCounts counts;
        HostFindAheadQuery(&counts, nullptr);
        FILE *pf = fopen(pszServed, "w");
        if (pf == nullptr || fprintf(pf, "%lu\n", counts.cServed) < 0 || fclose(pf) != 0)
            perror("fault_driver: --served");
    }
    if (!g_sFault.empty() && !g_fTriggered) {
        fprintf(stderr, "fault_driver: the walk never reached %s\n", g_sRel.c_str());
        return 3;
    }
    return 0;
}

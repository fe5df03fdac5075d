/*
 * fault_driver - the agent's start-up without its window, then one snapshot
 * job during which one file-system fault is made to happen at a chosen
 * moment: just before the job records a chosen file, that is after the
 * directory search listed it and before the job sizes and opens it.
 *
 *   fault_driver [--uid N] [FAULT REL HOSTPATH]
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
 *   --uid N   drop to user and group N first (exit 77 when refused)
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

#include "agent.h"
#include "capsule.h"
#include "crc32.h"
#include "doscalls.h"
#include "fsquery.h"
#include "rcopy.h"
#include "snapshot.h"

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
    if (i + 3 == argc) {
        g_sFault = argv[i];
        g_sRel = argv[i + 1];
        g_sHost = argv[i + 2];
    } else if (i != argc) {
        fprintf(stderr, "usage: fault_driver [--uid N] [FAULT REL HOSTPATH]\n");
        return 2;
    }

    /* The agent's start-up, minus the process type and the window. */
    QueryBootDrive();
    AgentReadHome();
    Crc32BuildTables();
    SnapshotSetupWalker();
    AgentMakeStore();
    if (!g_sFault.empty()) {
        static const RCOPYVARIANT varFault = {FaultAction, IsIgnoredDir, TRUE, TRUE};
        RCopySetVariant(&varFault);
    }

    SnapshotThread(nullptr);
    g_fWriterStop.store(true);
    if (g_writer.joinable())
        g_writer.join();
    fflush(stdout);
    if (!g_sFault.empty() && !g_fTriggered) {
        fprintf(stderr, "fault_driver: the walk never reached %s\n", g_sRel.c_str());
        return 3;
    }
    return 0;
}

/*
 * limit-walk - the limit of a parallel walk (L3): a thread per processor
 * takes the next job from one shared stack: a folder to list (readdir), or a
 * share of a listed folder's entries to look at, one fstatat per entry; the
 * folders it meets go on the stack.  Nothing is read.  Any program that must
 * find every file of a tree needs at least this, whatever its reads cost.
 *
 *   limit-walk [-j N] DIR              prints "files N folders F walkers W"
 *
 * Files are counted as a capsule sees them: regular files and links to
 * regular files (the entry's one stat follows a link); folders whose name
 * starts with "." and links to folders are left out, and the walk stays on
 * the file system it starts on.  W is the number of processors this process
 * may run on unless -j says otherwise.
 *
 * A folder of more than kShare entries is looked at in shares of kShare by
 * whichever walkers are free: one thread making every stat of a folder of
 * 200,000 files made that folder one processor's work.  Every walker has a
 * descriptor table of its own (the kernel's one lock of a shared table is
 * taken in every open and close), so a job names its folder by its path
 * beneath the root, whose descriptor every table holds, not by a descriptor.
 */
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "limitargs.h"

/* Entries a share of a listed folder holds: small enough to spread a folder
 * of a few thousand over every walker, large enough that the share's own
 * open of its folder and its turn on the stack's lock stay below a
 * percent of its stats. */
static const size_t kShare = 512;

/* A folder as listed: its path beneath the root ("" the root) and its
 * entries, names ended by NUL in one block. */
struct Listing {
    std::string path;
    std::vector<char> names;
    std::vector<size_t> offName;
    std::vector<unsigned char> type;
};

struct Job {
    std::string path;                   /* a folder to list; empty with pListing */
    std::shared_ptr<Listing> pListing;  /* or a share of this folder's entries */
    size_t iFirst, cEntries;
};

static pthread_mutex_t mtxStack = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t condWork = PTHREAD_COND_INITIALIZER;
static std::vector<Job> stack;
static int cBusy;                       /* walkers at a job now */
static int cShared;                     /* walkers in the shared table */
static int fdRoot;
static dev_t devRoot;

struct Walker {
    pthread_t tid;
    uint64_t cFiles, cFolders;
};

static void Publish(std::vector<Job> *pJobs)
{
    if (pJobs->empty())
        return;
    pthread_mutex_lock(&mtxStack);
    for (Job &job : *pJobs)
        stack.push_back(std::move(job));
    pthread_cond_broadcast(&condWork);
    pthread_mutex_unlock(&mtxStack);
    pJobs->clear();
}

/* The folder path beneath the root, opened from the root's descriptor. */
static int OpenFolder(const std::string &path)
{
    return path.empty() ? openat(fdRoot, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                        : openat(fdRoot, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

/* Look - entries iFirst to iFirst + cEntries of a listing, one stat each;
 * the folders met become jobs in *pFound. */
static void Look(Walker *pW, const Listing &l, size_t iFirst, size_t cEntries, std::vector<Job> *pFound)
{
    int fdDir = OpenFolder(l.path);
    if (fdDir < 0)
        return;
    for (size_t i = iFirst; i < iFirst + cEntries; i++) {
        struct stat st;
        const char *pszName = &l.names[l.offName[i]];
        LimitKind kind = LimitLook(fdDir, pszName, l.type[i], devRoot, &st);
        if (kind == LIMIT_FILE)
            pW->cFiles++;
        else if (kind == LIMIT_FOLDER)
            pFound->push_back(Job{l.path.empty() ? pszName : l.path + "/" + pszName, nullptr, 0, 0});
    }
    close(fdDir);
}

/* List - one folder read, its entries looked at: the first share here, the
 * others left on the stack for any walker. */
static void List(Walker *pW, const std::string &path)
{
    int fdDir = OpenFolder(path);
    if (fdDir < 0)
        return;
    DIR *pDir = fdopendir(fdDir);
    if (!pDir) {
        close(fdDir);
        return;
    }
    std::shared_ptr<Listing> pL = std::make_shared<Listing>();
    pL->path = path;
    struct dirent *pEnt;
    while ((pEnt = readdir(pDir)) != NULL) {
        size_t cb = strlen(pEnt->d_name) + 1;
        pL->offName.push_back(pL->names.size());
        pL->names.insert(pL->names.end(), pEnt->d_name, pEnt->d_name + cb);
        pL->type.push_back(pEnt->d_type);
    }
    closedir(pDir);
    pW->cFolders++;

    std::vector<Job> jobs;
    size_t cEntries = pL->offName.size();
    for (size_t i = kShare; i < cEntries; i += kShare)
        jobs.push_back(Job{std::string(), pL, i, cEntries - i < kShare ? cEntries - i : kShare});
    Publish(&jobs);
    Look(pW, *pL, 0, cEntries < kShare ? cEntries : kShare, &jobs);
    Publish(&jobs);
}

/* WalkerMain - takes jobs until the stack is empty and no walker busy. */
static void *WalkerMain(void *pv)
{
    Walker *pW = (Walker *)pv;
    bool fOwn = LimitOwnFileTable();
    pthread_mutex_lock(&mtxStack);
    if (!fOwn)
        cShared++;
    for (;;) {
        while (stack.empty() && cBusy > 0)
            pthread_cond_wait(&condWork, &mtxStack);
        if (stack.empty())
            break;
        Job job = std::move(stack.back());
        stack.pop_back();
        cBusy++;
        pthread_mutex_unlock(&mtxStack);
        if (job.pListing) {
            std::vector<Job> found;
            Look(pW, *job.pListing, job.iFirst, job.cEntries, &found);
            Publish(&found);
        } else {
            List(pW, job.path);
        }
        pthread_mutex_lock(&mtxStack);
        if (--cBusy == 0 && stack.empty())
            pthread_cond_broadcast(&condWork);
    }
    pthread_mutex_unlock(&mtxStack);
    return NULL;
}

int main(int argc, char **argv)
{
    int cWalkers;
    const char *pszDir;
    if (!LimitArgs(argc, argv, NULL, NULL, &cWalkers, &pszDir)) {
        fprintf(stderr, "usage: limit-walk [-j N] DIR\n");
        return 2;
    }
    fdRoot = LimitOpenRoot(pszDir, &devRoot);
    if (fdRoot < 0)
        return 1;
    stack.push_back(Job{std::string(), nullptr, 0, 0});

    std::vector<Walker> walkers((size_t)cWalkers);
    for (Walker &w : walkers) {
        w.cFiles = w.cFolders = 0;
        if (pthread_create(&w.tid, NULL, WalkerMain, &w) != 0) {
            perror("pthread_create");
            return 1;
        }
    }
    uint64_t cFiles = 0, cFolders = 0;
    for (Walker &w : walkers) {
        pthread_join(w.tid, NULL);
        cFiles += w.cFiles;
        cFolders += w.cFolders;
    }
    LimitSayShared("limit-walk", cShared, cWalkers);
    printf("files %llu folders %llu walkers %d\n", (unsigned long long)cFiles,
           (unsigned long long)cFolders, cWalkers);
    return 0;
}

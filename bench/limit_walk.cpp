/*
 * limit-walk - the limit of a parallel walk (L3): a thread per processor
 * takes the next folder from one shared stack, lists it (readdir) and makes
 * one fstatat per entry; the folders it meets go on the stack.  Nothing is
 * read.  Any program that must find every file of a tree needs at least this,
 * whatever its reads cost.
 *
 *   limit-walk [-j N] DIR              prints "files N folders F walkers W"
 *
 * Files are counted as a capsule sees them: regular files and links to
 * regular files (the entry's one stat follows a link); folders whose name
 * starts with "." and links to folders are left out, and the walk stays on
 * the file system it starts on.  W is the number of processors this process
 * may run on unless -j says otherwise.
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

#include <vector>

#include "limitargs.h"

static pthread_mutex_t mtxStack = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t condWork = PTHREAD_COND_INITIALIZER;
static std::vector<int> stack;      /* descriptors of folders still to list */
static int cBusy;                   /* walkers listing a folder now */
static dev_t devRoot;

struct Walker {
    pthread_t tid;
    uint64_t cFiles, cFolders;
};

/* List - one folder: its entries stat'ed, its subfolders pushed, fdDir closed. */
static void List(Walker *pW, int fdDir)
{
    DIR *pDir = fdopendir(fdDir);
    if (!pDir) {
        close(fdDir);
        return;
    }
    std::vector<int> found;
    struct dirent *pEnt;
    while ((pEnt = readdir(pDir)) != NULL) {
        struct stat st;
        LimitKind kind = LimitLook(dirfd(pDir), pEnt, devRoot, &st);
        if (kind == LIMIT_FILE) {
            pW->cFiles++;
        } else if (kind == LIMIT_FOLDER) {
            int sub = openat(dirfd(pDir), pEnt->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0)
                found.push_back(sub);
        }
    }
    closedir(pDir);
    pW->cFolders++;
    if (found.empty())
        return;
    pthread_mutex_lock(&mtxStack);
    stack.insert(stack.end(), found.begin(), found.end());
    pthread_cond_broadcast(&condWork);
    pthread_mutex_unlock(&mtxStack);
}

/* WalkerMain - lists folders until the stack is empty and no walker busy. */
static void *WalkerMain(void *pv)
{
    Walker *pW = (Walker *)pv;
    pthread_mutex_lock(&mtxStack);
    for (;;) {
        while (stack.empty() && cBusy > 0)
            pthread_cond_wait(&condWork, &mtxStack);
        if (stack.empty())
            break;
        int fd = stack.back();
        stack.pop_back();
        cBusy++;
        pthread_mutex_unlock(&mtxStack);
        List(pW, fd);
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
    int fd = LimitOpenRoot(pszDir, &devRoot);
    if (fd < 0)
        return 1;
    stack.push_back(fd);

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
    printf("files %llu folders %llu walkers %d\n", (unsigned long long)cFiles,
           (unsigned long long)cFolders, cWalkers);
    return 0;
}

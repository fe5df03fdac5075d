/*
 * limitargs.h - what the bench's own limits share: the command line
 * "[-j N] [FLAG] ARG", the size of their thread pools (the processors this
 * process may run on: its affinity, so taskset counts), a descriptor table
 * of each thread's own, and the one look at a walk's entry.
 */
#ifndef KARVEX_BENCH_LIMITARGS_H
#define KARVEX_BENCH_LIMITARGS_H

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* AffinityCount - the processors of this process's affinity, at least 1. */
static inline int AffinityCount(void)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    int c = CPU_COUNT(&set);
    return c > 0 ? c : 1;
}

/*
 * LimitOwnFileTable - gives the calling thread a descriptor table of its own
 * (a copy of the process's as it is now); false, with errno, when it keeps
 * sharing the one table.  Threads that share a table take the kernel's one
 * lock of it in every open and every close: with a reader per processor on
 * small files that lock was three quarters of all samples, so a limit that
 * shared it measured the lock, not the opens.
 */
static inline bool LimitOwnFileTable(void)
{
    return unshare(CLONE_FILES) == 0;
}

/* LimitSayShared - names on standard error the threads of pszWhat that kept
 * the shared table (LimitOwnFileTable failed): their figure is then the
 * weaker one. */
static inline void LimitSayShared(const char *pszWhat, int cShared, int cThreads)
{
    if (cShared > 0)
        fprintf(stderr, "%s: %d of %d threads share the process's descriptor table (unshare refused)\n",
                pszWhat, cShared, cThreads);
}

/*
 * LimitArgs - argv parsed as "[-j N] [FLAG] ARG": *pcThreads is N or
 * AffinityCount(), *pfFlag whether pszFlag (NULL: none) was given, *ppszArg
 * the one operand.  false when the line is not of that form or N is not
 * 1 to 1024.
 */
static inline bool LimitArgs(int argc, char **argv, const char *pszFlag, bool *pfFlag, int *pcThreads,
                             const char **ppszArg)
{
    *pcThreads = AffinityCount();
    *ppszArg = NULL;
    if (pfFlag != NULL)
        *pfFlag = false;
    for (int i = 1; i < argc; i++) {
        if (pszFlag != NULL && !strcmp(argv[i], pszFlag))
            *pfFlag = true;
        else if (!strcmp(argv[i], "-j") && i + 1 < argc)
            *pcThreads = atoi(argv[++i]);
        else if (!*ppszArg && argv[i][0] != '-')
            *ppszArg = argv[i];
        else
            return false;
    }
    return *ppszArg != NULL && *pcThreads >= 1 && *pcThreads <= 1024;
}

/*
 * LimitOpenRoot - the folder a walk starts from, opened, its file system
 * into *pdevRoot (the walk stays on it); -1, with the reason on standard
 * error, when it cannot be opened as a folder.
 */
static inline int LimitOpenRoot(const char *pszDir, dev_t *pdevRoot)
{
    struct stat st;
    int fd = open(pszDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(pszDir);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    *pdevRoot = st.st_dev;
    return fd;
}

/* The kinds of entry a limit's walk tells apart (LimitLook). */
enum LimitKind { LIMIT_SKIP, LIMIT_FILE, LIMIT_FOLDER };

/*
 * LimitLook - the entry pszName of the folder open on fdDir, of the type its
 * listing gave (DT_*), by its one stat into *pst: a file as a capsule counts
 * one (a regular file, or a link to one), a folder to walk into (not a link,
 * not hidden, on devRoot), or neither (also ".", ".." and an entry whose
 * stat fails).
 */
static inline LimitKind LimitLook(int fdDir, const char *pszName, unsigned char bType, dev_t devRoot,
                                  struct stat *pst)
{
    if (pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0')))
        return LIMIT_SKIP;
    /* The stat follows a link only: that tells a link to a folder (left
     * out) from a folder. */
    int flags = bType == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(fdDir, pszName, pst, flags) != 0)
        return LIMIT_SKIP;
    if (S_ISREG(pst->st_mode))
        return LIMIT_FILE;
    if (S_ISDIR(pst->st_mode) && flags != 0 && pszName[0] != '.' && pst->st_dev == devRoot)
        return LIMIT_FOLDER;
    return LIMIT_SKIP;
}

static inline LimitKind LimitLook(int fdDir, const struct dirent *pEnt, dev_t devRoot, struct stat *pst)
{
    return LimitLook(fdDir, pEnt->d_name, pEnt->d_type, devRoot, pst);
}

#endif

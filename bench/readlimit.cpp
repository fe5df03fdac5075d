/*
 * readlimit - the read limit the kit is measured against: one thread walks a
 * tree and read()s every file in 1 MiB blocks, doing nothing with the bytes.
 *
 *   readlimit DIR      prints "files N bytes B" on standard output
 *
 * It reads the files a capsule records, so the ratio compares like with like:
 * regular files and links to regular files; directories whose name starts
 * with "." (hidden on the kit's drives) and links to directories are left
 * out, and the walk stays on the file system it starts on.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned char abBuf[1 << 20];
static uint64_t cFiles, cBytes;
static dev_t devRoot;

static void ReadFileAt(int fdDir, const char *pszName)
{
    int fd = openat(fdDir, pszName, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ssize_t n;
    while ((n = read(fd, abBuf, sizeof abBuf)) > 0)
        cBytes += (uint64_t)n;
    close(fd);
    cFiles++;
}

static void Walk(int fdDir)
{
    DIR *pDir = fdopendir(fdDir);
    if (!pDir) {
        close(fdDir);
        return;
    }
    struct dirent *pEnt;
    while ((pEnt = readdir(pDir)) != NULL) {
        const char *pszName = pEnt->d_name;
        if (pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0')))
            continue;
        unsigned char type = pEnt->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat st;
            if (fstatat(dirfd(pDir), pszName, &st, 0) != 0)
                continue;
            if (S_ISREG(st.st_mode))
                type = DT_REG;
            else if (S_ISDIR(st.st_mode) && pEnt->d_type == DT_UNKNOWN)
                type = DT_DIR;
            else
                continue;
        }
        if (type == DT_REG) {
            ReadFileAt(dirfd(pDir), pszName);
        } else if (type == DT_DIR && pszName[0] != '.') {
            struct stat st;
            if (fstatat(dirfd(pDir), pszName, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != devRoot)
                continue;
            int sub = openat(dirfd(pDir), pszName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0)
                Walk(sub);
        }
    }
    closedir(pDir);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: readlimit DIR\n");
        return 2;
    }
    struct stat st;
    int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(argv[1]);
        return 1;
    }
    devRoot = st.st_dev;
    Walk(fd);
    printf("files %llu bytes %llu\n", (unsigned long long)cFiles, (unsigned long long)cBytes);
    return 0;
}

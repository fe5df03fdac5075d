/*
 * timeit - runs one command and reports its wall-clock time and peak memory.
 *
 *   timeit [-i IN] [-o OUT] [-e ERR] -- COMMAND [ARG...]
 *
 * Standard input comes from IN (default /dev/null), standard output and
 * standard error go to OUT and ERR (default /dev/null).  Prints one line
 * "seconds S maxrss_kib K status X" on standard output: the wall-clock time
 * from fork to reap, the peak resident set of the command and of the
 * descendants it waited for (wait4's rusage), and its exit status (128 plus
 * the signal number when a signal ended it).
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int OpenOrDie(const char *pszPath, int flags)
{
    int fd = open(pszPath, flags, 0644);
    if (fd < 0) {
        perror(pszPath);
        exit(2);
    }
    return fd;
}

int main(int argc, char **argv)
{
    const char *pszIn = "/dev/null", *pszOut = "/dev/null", *pszErr = "/dev/null";
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (i + 1 >= argc)
            break;
        if (!strcmp(argv[i], "-i"))
            pszIn = argv[++i];
        else if (!strcmp(argv[i], "-o"))
            pszOut = argv[++i];
        else if (!strcmp(argv[i], "-e"))
            pszErr = argv[++i];
        else
            break;
    }
    if (i >= argc || strcmp(argv[i], "--") != 0 || i + 1 >= argc) {
        fprintf(stderr, "usage: timeit [-i IN] [-o OUT] [-e ERR] -- COMMAND [ARG...]\n");
        return 2;
    }
    char **argvCmd = argv + i + 1;
    int fdIn = OpenOrDie(pszIn, O_RDONLY);
    int fdOut = OpenOrDie(pszOut, O_WRONLY | O_CREAT | O_TRUNC);
    int fdErr = OpenOrDie(pszErr, O_WRONLY | O_CREAT | O_TRUNC);

    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return 2;
    }
    if (pid == 0) {
        dup2(fdIn, 0);
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        execvp(argvCmd[0], argvCmd);
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    memset(&ru, 0, sizeof ru);
    while (wait4(pid, &status, 0, &ru) < 0) {
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    double seconds = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    printf("seconds %.4f maxrss_kib %ld status %d\n", seconds, ru.ru_maxrss, code);
    return 0;
}

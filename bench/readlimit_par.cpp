/*
 * readlimit-par - the parallel read limit: one thread walks the tree (readdir
 * and one stat per entry), a pool of reader threads read()s every file in
 * 1 MiB blocks and does nothing with the bytes.  No kit that walks with one
 * thread and reads with many can beat it on this machine.
 *
 *   readlimit-par [-j N] [--whole] DIR    prints "files N bytes B readers R"
 *
 * R, the number of readers, is the number of processors this process may run
 * on (its affinity, so taskset counts) unless -j says otherwise.  Files of
 * 32 MiB and more are read as 8 MiB pieces by several readers at once (pread);
 * --whole reads every file from start to end by one reader, which on a cold
 * disk can beat the pieces, since the device then sees one sequential stream.
 * Each reader opens and closes in a descriptor table of its own, so that the
 * readers do not queue on the kernel's one lock of a shared table.
 *
 * The files are the ones a capsule records, as in readlimit: regular files and
 * links to regular files; folders whose name starts with "." and links to
 * folders are left out, and the walk stays on the file system it starts on.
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

#include <deque>
#include <string>
#include <vector>

#include "limitargs.h"

static const size_t kBlock = 1 << 20;
static const off_t kSplitFrom = 32 << 20;
static const off_t kPiece = 8 << 20;
/* A batch is handed over when it holds this many jobs or bytes.  Handing
 * each file over alone as soon as a reader was idle made 100,000 small files
 * five times slower with 15 readers (a wake-up and a contended lock per file,
 * all on the walk's thread); batches of 16 to 128 measured alike. */
static const size_t kBatchJobs = 32;
static const off_t kBatchBytes = 16 << 20;
static const size_t kMaxQueued = 1024;   /* batches; bounds the walk's lead */

struct Job {
    std::string path;
    off_t off;
    off_t len;                           /* -1: the whole file, to its end */
    bool counts;                         /* the piece that counts the file */
};

struct Batch {
    std::vector<Job> jobs;
    off_t bytes = 0;
};

static pthread_mutex_t mtxQueue = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t condWork = PTHREAD_COND_INITIALIZER;
static pthread_cond_t condRoom = PTHREAD_COND_INITIALIZER;
static std::deque<Batch *> queue;
static bool fDone;
static bool fWhole;
static dev_t devRoot;
static int cShared;                      /* readers in the shared table, under mtxQueue */

struct Reader {
    pthread_t tid;
    uint64_t cFiles, cBytes;
};

static void Push(Batch *pBatch)
{
    pthread_mutex_lock(&mtxQueue);
    while (queue.size() >= kMaxQueued)
        pthread_cond_wait(&condRoom, &mtxQueue);
    queue.push_back(pBatch);
    pthread_cond_signal(&condWork);
    pthread_mutex_unlock(&mtxQueue);
}

static Batch *pCur;

static void Flush(void)
{
    if (pCur->jobs.empty())
        return;
    Push(pCur);
    pCur = new Batch;
}

static void AddFile(const std::string &path, off_t cb)
{
    if (fWhole || cb < kSplitFrom) {
        pCur->jobs.push_back(Job{path, 0, -1, true});
        pCur->bytes += cb;
        if (pCur->jobs.size() >= kBatchJobs || pCur->bytes >= kBatchBytes)
            Flush();
        return;
    }
    /* Each piece its own batch, so that every reader can take one; the last
     * piece reads to the end, whatever the file has grown to. */
    Flush();
    for (off_t off = 0; off < cb; off += kPiece) {
        off_t len = off + kPiece >= cb ? -1 : kPiece;
        pCur->jobs.push_back(Job{path, off, len, off == 0});
        pCur->bytes += len >= 0 ? len : cb - off;
        Flush();
    }
}

static void Walk(int fdDir, const std::string &dir)
{
    DIR *pDir = fdopendir(fdDir);
    if (!pDir) {
        close(fdDir);
        return;
    }
    struct dirent *pEnt;
    while ((pEnt = readdir(pDir)) != NULL) {
        /* One stat per entry: it also gives the size a capsule records. */
        struct stat st;
        LimitKind kind = LimitLook(dirfd(pDir), pEnt, devRoot, &st);
        if (kind == LIMIT_SKIP)
            continue;
        std::string path = dir + "/" + pEnt->d_name;
        if (kind == LIMIT_FILE) {
            AddFile(path, st.st_size);
        } else {
            int sub = openat(dirfd(pDir), pEnt->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0)
                Walk(sub, path);
        }
    }
    closedir(pDir);
}

static void ReadJob(Reader *pR, const Job &job, unsigned char *pbBuf)
{
    int fd = open(job.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    off_t off = job.off;
    for (;;) {
        size_t cb = kBlock;
        if (job.len >= 0 && (off_t)cb > job.off + job.len - off)
            cb = (size_t)(job.off + job.len - off);
        if (cb == 0)
            break;
        ssize_t n = job.off == 0 && job.len < 0 ? read(fd, pbBuf, cb) : pread(fd, pbBuf, cb, off);
        if (n <= 0)
            break;
        off += n;
        pR->cBytes += (uint64_t)n;
    }
    close(fd);
    if (job.counts)
        pR->cFiles++;
}

static void *ReaderMain(void *pv)
{
    Reader *pR = (Reader *)pv;
    if (!LimitOwnFileTable()) {
        pthread_mutex_lock(&mtxQueue);
        cShared++;
        pthread_mutex_unlock(&mtxQueue);
    }
    unsigned char *pbBuf = (unsigned char *)malloc(kBlock);
    if (!pbBuf)
        return NULL;
    for (;;) {
        pthread_mutex_lock(&mtxQueue);
        while (queue.empty() && !fDone)
            pthread_cond_wait(&condWork, &mtxQueue);
        if (queue.empty()) {
            pthread_mutex_unlock(&mtxQueue);
            break;
        }
        Batch *pBatch = queue.front();
        queue.pop_front();
        pthread_cond_signal(&condRoom);
        pthread_mutex_unlock(&mtxQueue);
        for (const Job &job : pBatch->jobs)
            ReadJob(pR, job, pbBuf);
        delete pBatch;
    }
    free(pbBuf);
    return NULL;
}

int main(int argc, char **argv)
{
    int cReaders;
    const char *pszDir;
    if (!LimitArgs(argc, argv, "--whole", &fWhole, &cReaders, &pszDir)) {
        fprintf(stderr, "usage: readlimit-par [-j N] [--whole] DIR\n");
        return 2;
    }
    int fd = LimitOpenRoot(pszDir, &devRoot);
    if (fd < 0)
        return 1;

    std::vector<Reader> readers((size_t)cReaders);
    for (Reader &r : readers) {
        r.cFiles = r.cBytes = 0;
        if (pthread_create(&r.tid, NULL, ReaderMain, &r) != 0) {
            perror("pthread_create");
            return 1;
        }
    }
    pCur = new Batch;
    std::string root = pszDir;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    Walk(fd, root);
    Flush();
    delete pCur;

    pthread_mutex_lock(&mtxQueue);
    fDone = true;
    pthread_cond_broadcast(&condWork);
    pthread_mutex_unlock(&mtxQueue);
    uint64_t cFiles = 0, cBytes = 0;
    for (Reader &r : readers) {
        pthread_join(r.tid, NULL);
        cFiles += r.cFiles;
        cBytes += r.cBytes;
    }
    LimitSayShared("readlimit-par", cShared, cReaders);
    printf("files %llu bytes %llu readers %d\n", (unsigned long long)cFiles, (unsigned long long)cBytes,
           cReaders);
    return 0;
}

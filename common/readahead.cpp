/*
 * readahead.cpp - ordered read-ahead: worker threads size and sum the files
 * the caller queues; the caller collects them in queue order.
 *
 * The queue is a ring of READAHEAD_WINDOW slots.  Only the caller moves
 * ulTail (the next free slot) and ulHead (the oldest not collected); workers
 * claim slots by moving ulNext (the oldest no worker has taken) with a
 * compare-and-swap, and mark a slot done through its state.  So queueing,
 * claiming and collecting take no lock at all: with small files the caller
 * queues a file every few microseconds, and a lock shared with a dozen
 * workers cost more than the walk itself.
 *
 * A worker that finds a large file turns its slot into pieces; workers take
 * pieces of the oldest split file before new files, since the caller waits
 * for the oldest.  Splits are rare, so they keep a mutex of their own.
 *
 * Only a few workers read whole files at once while they keep up (see
 * MayTakeFile); more join when files are left waiting.  Pieces of large
 * files are open to every worker.
 *
 * Sleeping and waking are system calls, and the caller's thread is the one
 * that cannot be spread.  So the caller wakes a worker only when all of them
 * sleep; a worker that claims a file wakes the next sleeper when more files
 * wait than the workers reading may leave.  When there are processors to
 * spare, one idle worker stays awake a while as a lookout, polling for the
 * next file, so that the workers are seldom all asleep.  The caller sleeps
 * only when it must have the oldest file.
 */
#include "readahead.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "crc32.h"
#include "dosfile.h"
#include "fsquery.h"
#include "thrdpool.h"

#define RA_BUFFER       (256UL << 10)   /* one worker's read buffer, within L2 */
#define RA_STACK        (256UL << 10)
#define RA_LOOKOUT_SPIN 20000           /* polls of an idle lookout before it sleeps */
#define RA_FILES_BASE   2               /* whole files read at once without a backlog */
#define RA_FILES_STEP   128             /* files left waiting that let one more worker in */

enum { RA_QUEUED = 0, RA_SPLIT, RA_DONE };

/* A slot to a cache line of its own at least, so that the caller filling
 * one slot and a worker finishing the next do not share a line. */
typedef struct alignas(64) _RASLOT {
    RAFILE           file;
    std::atomic<int> iState;
    /* A split file (under mtxSplit): pieces of READAHEAD_PIECE bytes, the
     * last to the end of the file. */
    ULONG      cPieces;
    ULONG      iNextPiece;              /* next piece no worker has taken */
    ULONG      cPiecesLeft;             /* pieces not yet summed */
    ULONG     *paulCrc;                 /* each piece's CRC-32 */
    ULONGLONG *pacbRead;                /* and the bytes it read */
} RASLOT;

static RASLOT aSlots[READAHEAD_WINDOW];
static ULONG ulHead;                            /* the caller's */
static std::atomic<ULONG> ulTail, ulNext;       /* running counts; slot = count % window */

static std::mutex &mtxSplit = *new std::mutex;
static ULONG aulSplit[READAHEAD_WINDOW];        /* split slots with pieces left, oldest first */
static ULONG ulSplitHead, ulSplitTail;          /* under mtxSplit */
static std::atomic<ULONG> cSplitOpen;           /* split slots with pieces left */
static std::atomic<ULONG> cInFiles;             /* workers reading whole files */

/* Never destroyed: a process that ends while a job runs (the agent's window
 * closed) leaves workers waiting on them, and destroying a condition
 * variable that has waiters blocks the exit for ever. */
static std::mutex &mtxSleep = *new std::mutex;
static std::condition_variable &cvWork = *new std::condition_variable;  /* workers: work, or stop */
static std::condition_variable &cvDone = *new std::condition_variable;  /* the caller: oldest done */
static std::atomic<ULONG> cIdle;                /* workers asleep or going to sleep */
static std::atomic<ULONG> cLookout;             /* 1 while an idle worker polls */
static BOOL fMayPoll;                           /* a processor to spare for the lookout */
static std::atomic<bool> fCallerWaits;
static std::atomic<bool> fStopping;

static BOOL  fQuery;
static BOOL  fActive;
static PTHRD apThrd[READAHEAD_MAX_THREADS];
static unsigned char *apbBuf[READAHEAD_MAX_THREADS];    /* each worker's, RA_BUFFER bytes */
static ULONG cThrd;                     /* started */
static ULONG cWorkers;                  /* asked for; set before any starts */

/*
 * ReadAheadThreads - KARVEX_THREADS when it is a number from 1 up (capped at
 * READAHEAD_MAX_THREADS), else the processors this process may use, capped.
 */
ULONG ReadAheadThreads(void)
{
    const char *psz = getenv("KARVEX_THREADS");
    ULONG ul = 0;

    if (psz != NULL && *psz != '\0') {
        char *pszEnd = NULL;
        long l = strtol(psz, &pszEnd, 10);
        if (pszEnd != NULL && *pszEnd == '\0' && l >= 1)
            ul = l > READAHEAD_MAX_THREADS ? READAHEAD_MAX_THREADS : (ULONG)l;
    }
    if (ul == 0)
        ul = ThrdQueryCpuCount();
    return ul > READAHEAD_MAX_THREADS ? READAHEAD_MAX_THREADS : ul;
}

/*
 * OpenToRead - the file as a read-only handle, as CrtFopen "rb" would open
 * it as a stream.  FALSE when it does not open.
 */
static BOOL OpenToRead(PCSZ pszPath, ULONG fsHints, HFILE *phf)
{
    ULONG ulAction;

    return DosOpen(pszPath, phf, &ulAction, 0, FILE_NORMAL,
                   OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                   OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | fsHints, NULL) == NO_ERROR;
}

/*
 * SumHandle - CRC-32 (as Crc32Update gives it) of at most cbMax bytes from
 * the handle's place, or to end of file when fToEnd; the bytes read go to
 * *pcbRead.  A read error ends the sum like end of file, as in Crc32Stream.
 * pbBuf holds RA_BUFFER bytes.
 */
static ULONG SumHandle(HFILE hf, ULONGLONG cbMax, BOOL fToEnd, unsigned char *pbBuf,
                       ULONGLONG *pcbRead)
{
    ULONG ulCrc = 0;
    ULONGLONG cbDone = 0;

    while (fToEnd || cbDone < cbMax) {
        ULONG cbWant = RA_BUFFER;
        if (!fToEnd && cbMax - cbDone < cbWant)
            cbWant = (ULONG)(cbMax - cbDone);
        ULONG cb = 0;
        if (DosRead(hf, pbBuf, cbWant, &cb) != NO_ERROR || cb == 0)
            break;
        ulCrc = Crc32Update(ulCrc, pbBuf, cb);
        cbDone += cb;
    }
    *pcbRead = cbDone;
    return ulCrc;
}

/*
 * SumRange - the CRC-32 of one piece of a file: from byte llStart, at most
 * cbMax bytes, or to end of file when fToEnd.  A file that no longer opens
 * gives 0 bytes.
 */
static ULONG SumRange(PCSZ pszPath, LONGLONG llStart, ULONGLONG cbMax, BOOL fToEnd,
                      unsigned char *pbBuf, ULONGLONG *pcbRead)
{
    HFILE hf;
    ULONG ulCrc = 0;

    *pcbRead = 0;
    if (!OpenToRead(pszPath, OPEN_FLAGS_SEQUENTIAL, &hf))
        return 0;
    if (DosSetFilePtrL(hf, llStart, FILE_BEGIN, NULL) == NO_ERROR)
        ulCrc = SumHandle(hf, cbMax, fToEnd, pbBuf, pcbRead);
    DosClose(hf);
    return ulCrc;
}

/*
 * JoinPieces - the file's CRC-32 from its pieces in order.  A piece that
 * read short ends the file there, as a read error ends Crc32Stream.
 */
static ULONG JoinPieces(const RASLOT *pSlot)
{
    ULONG ulCrc = 0;

    for (ULONG i = 0; i < pSlot->cPieces; i++) {
        ulCrc = i == 0 ? pSlot->paulCrc[0]
                       : Crc32Combine(ulCrc, pSlot->paulCrc[i], pSlot->pacbRead[i]);
        if (i + 1 < pSlot->cPieces && pSlot->pacbRead[i] != (ULONGLONG)READAHEAD_PIECE)
            break;
    }
    return ulCrc;
}

/*
 * SumFile - a slot's file: opened as CrtFopen "rb" opens it, its size when
 * asked (the size of the open file, which is what QueryFileSize reports,
 * or QueryFileSize itself when it does not open), then its CRC-32 from the
 * first byte to end of file.  When fMaySplit and the file is large, returns
 * its number of pieces instead (it is then closed and not yet summed).
 * pbBuf holds RA_BUFFER bytes.
 */
static ULONG SumFile(RASLOT *pSlot, BOOL fMaySplit, unsigned char *pbBuf)
{
    RAFILE *pFile = &pSlot->file;
    HFILE hf;
    LONGLONG llEnd = 0;

    pFile->ulCrc = 0;
    pFile->fOpened = OpenToRead(pFile->szPath, 0, &hf);
    if (!pFile->fOpened) {
        if (fQuery)
            pFile->llSize = QueryFileSize(pFile->szPath);
        return 0;
    }
    if (DosSetFilePtrL(hf, 0, FILE_END, &llEnd) != NO_ERROR ||
        DosSetFilePtrL(hf, 0, FILE_BEGIN, NULL) != NO_ERROR) {
        /* A handle that cannot seek still reads from its start. */
        llEnd = fQuery ? QueryFileSize(pFile->szPath) : 0;
    }
    if (fQuery)
        pFile->llSize = llEnd;
    if (fMaySplit && llEnd >= READAHEAD_SPLIT) {
        DosClose(hf);
        return (ULONG)((llEnd + READAHEAD_PIECE - 1) / READAHEAD_PIECE);
    }
    ULONGLONG cb;
    pFile->ulCrc = SumHandle(hf, 0, TRUE, pbBuf, &cb);
    DosClose(hf);
    return 0;
}

/*
 * MarkDone - publishes a finished slot and wakes the caller if it waits.
 */
static void MarkDone(RASLOT *pSlot)
{
    /* Sequentially consistent, as is the caller's flag: either the caller
     * sees the slot done or this thread sees the caller waiting. */
    pSlot->iState.store(RA_DONE);
    if (fCallerWaits.load()) {
        std::lock_guard<std::mutex> lock(mtxSleep);
        cvDone.notify_all();
    }
}

/*
 * MayTakeFile - whether one more worker may start on a whole file.  Threads
 * that open files of one folder at once contend in the kernel for that
 * folder, and slow the caller's walk of it more than they gain, so only a
 * few read whole files while they keep up; each RA_FILES_STEP files left
 * waiting let one more in.  Pieces of large files are not limited.
 */
static bool MayTakeFile(void)
{
    ULONG cWaiting = ulTail.load() - ulNext.load();

    if (cWaiting == 0)
        return false;
    return cInFiles.load() < RA_FILES_BASE + cWaiting / RA_FILES_STEP;
}

/*
 * WakeWorkers - wakes one sleeping worker when a file waits that nobody
 * awake will take: from the caller only when every worker sleeps (an awake
 * one comes back for the next file by itself), from a worker when one more
 * may read and no lookout polls; with fAll, every sleeper when any file
 * waits (the caller needs the oldest now).
 */
static void WakeWorkers(BOOL fFromCaller, BOOL fAll)
{
    ULONG c = cIdle.load();

    if (c == 0 || ulTail.load() == ulNext.load())
        return;
    if (!fAll) {
        if (fFromCaller ? c < cThrd : (cLookout.load() != 0 || !MayTakeFile()))
            return;
    }
    std::lock_guard<std::mutex> lock(mtxSleep);
    if (fAll)
        cvWork.notify_all();
    else
        cvWork.notify_one();
}

/*
 * TakePiece - sums one piece of the oldest split file, if there is one.
 * FALSE when no piece is waiting.
 */
static BOOL TakePiece(unsigned char *pbBuf)
{
    RASLOT *pSlot;
    ULONG iPiece;

    if (cSplitOpen.load() == 0)
        return FALSE;
    {
        std::lock_guard<std::mutex> lock(mtxSplit);
        if (ulSplitHead == ulSplitTail)
            return FALSE;
        pSlot = &aSlots[aulSplit[ulSplitHead % READAHEAD_WINDOW]];
        iPiece = pSlot->iNextPiece++;
        if (pSlot->iNextPiece == pSlot->cPieces) {
            ulSplitHead++;
            cSplitOpen--;
        }
    }
    ULONGLONG cbRead;
    ULONG ulCrc = SumRange(pSlot->file.szPath, (LONGLONG)iPiece * READAHEAD_PIECE,
                           READAHEAD_PIECE, iPiece + 1 == pSlot->cPieces, pbBuf, &cbRead);
    BOOL fLast;
    {
        std::lock_guard<std::mutex> lock(mtxSplit);
        pSlot->paulCrc[iPiece] = ulCrc;
        pSlot->pacbRead[iPiece] = cbRead;
        fLast = --pSlot->cPiecesLeft == 0;
    }
    if (fLast) {
        pSlot->file.ulCrc = JoinPieces(pSlot);
        MarkDone(pSlot);
    }
    return TRUE;
}

/*
 * SplitSlot - makes a claimed slot of cPieces pieces available to every
 * worker.  FALSE when there is no room for the pieces' bookkeeping.
 */
static BOOL SplitSlot(RASLOT *pSlot, ULONG cPieces)
{
    pSlot->paulCrc = (ULONG *)calloc(cPieces, sizeof(ULONG));
    pSlot->pacbRead = (ULONGLONG *)calloc(cPieces, sizeof(ULONGLONG));
    if (pSlot->paulCrc == NULL || pSlot->pacbRead == NULL) {
        free(pSlot->paulCrc);
        free(pSlot->pacbRead);
        pSlot->paulCrc = NULL;
        pSlot->pacbRead = NULL;
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(mtxSplit);
        pSlot->cPieces = cPieces;
        pSlot->iNextPiece = 0;
        pSlot->cPiecesLeft = cPieces;
        pSlot->iState.store(RA_SPLIT);
        aulSplit[ulSplitTail % READAHEAD_WINDOW] = (ULONG)(pSlot - aSlots);
        ulSplitTail++;
        cSplitOpen++;
    }
    if (cIdle.load() > 0) {
        std::lock_guard<std::mutex> lock(mtxSleep);
        cvWork.notify_all();
    }
    return TRUE;
}

/*
 * SumClaimed - the claimed slot ul: summed whole, or split into pieces.
 */
static BOOL SumClaimed(ULONG ul, unsigned char *pbBuf)
{
    /* Others may be waiting behind this one. */
    WakeWorkers(FALSE, FALSE);
    RASLOT *pSlot = &aSlots[ul % READAHEAD_WINDOW];
    ULONG cPieces = SumFile(pSlot, cWorkers > 1, pbBuf);
    if (cPieces != 0 && SplitSlot(pSlot, cPieces))
        return TRUE;
    if (cPieces != 0) {
        /* No room to split: sum it in one pass after all. */
        ULONGLONG cb;
        pSlot->file.ulCrc = SumRange(pSlot->file.szPath, 0, 0, TRUE, pbBuf, &cb);
    }
    MarkDone(pSlot);
    return TRUE;
}

/*
 * TakeFile - claims and sums the oldest queued file nobody has taken.
 * FALSE when none is waiting, or when enough workers read files already.
 */
static BOOL TakeFile(unsigned char *pbBuf)
{
    if (!MayTakeFile())
        return FALSE;
    ULONG ul = ulNext.load();
    do {
        if (ul == ulTail.load(std::memory_order_acquire))
            return FALSE;
    } while (!ulNext.compare_exchange_weak(ul, ul + 1));

    cInFiles++;
    BOOL fDone = SumClaimed(ul, pbBuf);
    cInFiles--;
    return fDone;
}

/*
 * HasWork - something a worker could take, or the order to stop.
 */
static bool HasWork(void)
{
    return fStopping.load() || cSplitOpen.load() != 0 || MayTakeFile();
}

/*
 * KeepLookout - polls for work for a while when no other worker does.
 * TRUE when work turned up, FALSE when it is time to sleep.
 */
static BOOL KeepLookout(void)
{
    ULONG ulNone = 0;

    if (!fMayPoll || !cLookout.compare_exchange_strong(ulNone, 1))
        return FALSE;
    BOOL fFound = FALSE;
    for (ULONG i = 0; i < RA_LOOKOUT_SPIN && !fFound; i++) {
        fFound = HasWork();
        if (!fFound)
            std::this_thread::yield();
    }
    cLookout.store(0);
    return fFound;
}

/*
 * WorkerThread - pieces of the oldest split file first, else the next
 * queued file, until ReadAheadStop.
 */
static void WorkerThread(void *pArg)
{
    unsigned char *pbBuf = (unsigned char *)pArg;

    for (;;) {
        if (TakePiece(pbBuf) || TakeFile(pbBuf))
            continue;
        if (fStopping.load())
            break;
        if (KeepLookout())
            continue;
        std::unique_lock<std::mutex> lock(mtxSleep);
        cIdle++;
        cvWork.wait(lock, HasWork);
        cIdle--;
    }
}

/*
 * ReadAheadStart - starts ReadAheadThreads() workers; FALSE (nothing
 * started) when that is 1 or none could be started.
 */
BOOL ReadAheadStart(BOOL fQuerySize)
{
    ULONG cWant = ReadAheadThreads();

    if (fActive || cWant <= 1)
        return FALSE;
    ulHead = 0;
    ulTail.store(0);
    ulNext.store(0);
    ulSplitHead = ulSplitTail = 0;
    cSplitOpen.store(0);
    cInFiles.store(0);
    cIdle.store(0);
    cLookout.store(0);
    /* The lookout's polling pays only where it takes no processor from the
     * caller or from the workers that read files. */
    fMayPoll = ThrdQueryCpuCount() > RA_FILES_BASE + 1;
    fCallerWaits.store(false);
    fStopping.store(false);
    fQuery = fQuerySize;
    cWorkers = cWant;
    cThrd = 0;
    for (ULONG i = 0; i < cWant; i++) {
        unsigned char *pbBuf = (unsigned char *)malloc(RA_BUFFER);
        if (pbBuf == NULL)
            break;
        apThrd[cThrd] = ThrdStart(WorkerThread, pbBuf, RA_STACK);
        if (apThrd[cThrd] == NULL) {
            free(pbBuf);
            break;
        }
        apbBuf[cThrd++] = pbBuf;
    }
    if (cThrd == 0)
        return FALSE;
    fActive = TRUE;
    return TRUE;
}

/*
 * CopyPath - a path into a RAFILE's buffer, cut short when it does not fit.
 * Only the path's own bytes are copied: the caller queues and collects a
 * file every few microseconds, and the buffer's unused tail is most of it.
 */
static void CopyPath(PSZ pszTo, PCSZ pszFrom)
{
    size_t cch = strlen(pszFrom);

    if (cch >= sizeof(((RAFILE *)0)->szPath))
        cch = sizeof(((RAFILE *)0)->szPath) - 1;
    memcpy(pszTo, pszFrom, cch);
    pszTo[cch] = '\0';
}

/*
 * ReadAheadQueue - puts a file at the tail; FALSE when the window is full.
 */
BOOL ReadAheadQueue(PCSZ pszPath, ULONG ulTag)
{
    ULONG ul = ulTail.load(std::memory_order_relaxed);

    if (ul - ulHead >= READAHEAD_WINDOW)
        return FALSE;
    RASLOT *pSlot = &aSlots[ul % READAHEAD_WINDOW];
    CopyPath(pSlot->file.szPath, pszPath);
    pSlot->file.ulTag = ulTag;
    pSlot->file.fOpened = FALSE;
    pSlot->file.llSize = 0;
    pSlot->file.ulCrc = 0;
    pSlot->cPieces = 0;
    pSlot->paulCrc = NULL;
    pSlot->pacbRead = NULL;
    pSlot->iState.store(RA_QUEUED, std::memory_order_relaxed);
    /* Sequentially consistent against the sleepers' count: a worker going
     * to sleep either sees this file or is counted before the check. */
    ulTail.store(ul + 1);
    WakeWorkers(TRUE, FALSE);
    return TRUE;
}

/*
 * ReadAheadCollect - copies out the oldest file once it is done and frees
 * its slot.
 */
BOOL ReadAheadCollect(PRAFILE pFile, BOOL fWait)
{
    if (ulHead == ulTail.load(std::memory_order_relaxed))
        return FALSE;
    RASLOT *pSlot = &aSlots[ulHead % READAHEAD_WINDOW];
    if (pSlot->iState.load(std::memory_order_acquire) != RA_DONE) {
        if (!fWait)
            return FALSE;
        /* The files held back for a batch are wanted now. */
        WakeWorkers(TRUE, TRUE);
        std::unique_lock<std::mutex> lock(mtxSleep);
        fCallerWaits.store(true);
        cvDone.wait(lock, [pSlot] { return pSlot->iState.load() == RA_DONE; });
        fCallerWaits.store(false);
    }
    CopyPath(pFile->szPath, pSlot->file.szPath);
    pFile->ulTag = pSlot->file.ulTag;
    pFile->fOpened = pSlot->file.fOpened;
    pFile->llSize = pSlot->file.llSize;
    pFile->ulCrc = pSlot->file.ulCrc;
    free(pSlot->paulCrc);
    free(pSlot->pacbRead);
    pSlot->paulCrc = NULL;
    pSlot->pacbRead = NULL;
    ulHead++;
    return TRUE;
}

/*
 * ReadAheadStop - lets the workers finish what they hold, ends and joins
 * them, and drops what was not collected.
 */
void ReadAheadStop(void)
{
    if (!fActive)
        return;
    {
        /* Nothing more is taken; what a worker holds it finishes. */
        std::lock_guard<std::mutex> lockSplit(mtxSplit);
        ulNext.store(ulTail.load());
        ulSplitHead = ulSplitTail;
        cSplitOpen.store(0);
    }
    {
        std::lock_guard<std::mutex> lock(mtxSleep);
        fStopping.store(true);
        cvWork.notify_all();
    }
    for (ULONG i = 0; i < cThrd; i++) {
        ThrdJoin(apThrd[i]);
        free(apbBuf[i]);
    }
    cThrd = 0;
    for (; ulHead != ulTail.load(); ulHead++) {
        RASLOT *pSlot = &aSlots[ulHead % READAHEAD_WINDOW];
        free(pSlot->paulCrc);
        free(pSlot->pacbRead);
        pSlot->paulCrc = NULL;
        pSlot->pacbRead = NULL;
    }
    fActive = FALSE;
}

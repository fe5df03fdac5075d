/*
 * readahead.cpp - ordered read-ahead: worker threads size and sum the files
 * the caller queues; the caller collects them in queue order.
 *
 * The queue is a ring of READAHEAD_WINDOW slots between ulHead (the oldest
 * not collected) and ulTail (the next free).  ulNext is the oldest slot no
 * worker has taken yet.  A worker that finds a large file turns its slot
 * into pieces; workers take pieces of the oldest split file before new
 * files, since the caller is waiting for the oldest.  One mutex guards the
 * indices and states; a slot's contents belong to the worker that took it
 * until it is marked done.
 *
 * Wake-ups cost a system call each, and the caller's walk is the part that
 * cannot be spread, so the caller wakes a sleeping worker only once a few
 * files are waiting, and a worker wakes the caller only when it sleeps.
 */
#include "readahead.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <mutex>

#include "crc32.h"
#include "crccombine.h"
#include "crt.h"
#include "fsquery.h"
#include "thrdpool.h"

#define RA_BUFFER       (256UL << 10)   /* one worker's read buffer, within L2 */
#define RA_STACK        (256UL << 10)
#define RA_WAKE_BATCH   4               /* files waiting before a sleeper is woken */

enum { RA_QUEUED = 0, RA_RUNNING, RA_SPLIT, RA_DONE };

typedef struct _RASLOT {
    RAFILE     file;
    int        iState;
    /* A split file: pieces of READAHEAD_PIECE bytes, the last to the end. */
    ULONG      cPieces;
    ULONG      iNextPiece;              /* next piece no worker has taken */
    ULONG      cPiecesLeft;             /* pieces not yet summed */
    ULONG     *paulCrc;                 /* each piece's CRC-32 */
    ULONGLONG *pacbRead;                /* and the bytes it read */
} RASLOT;

static RASLOT aSlots[READAHEAD_WINDOW];
static ULONG ulHead, ulNext, ulTail;    /* running counts; slot = count % window */
static ULONG aulSplit[READAHEAD_WINDOW]; /* split slots with pieces left, oldest first */
static ULONG ulSplitHead, ulSplitTail;

static std::mutex mtxQueue;
static std::condition_variable cvWork;  /* workers: something to take, or stop */
static std::condition_variable cvDone;  /* the caller: the oldest is done */
static ULONG cIdle;                     /* workers asleep on cvWork */
static BOOL  fCallerWaits;
static BOOL  fStopping;
static BOOL  fQuery;
static BOOL  fActive;

static PTHRD apThrd[READAHEAD_MAX_THREADS];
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
 * SumRange - CRC-32 (as Crc32Update gives it) of the file from byte llStart,
 * at most cbMax bytes, or to end of file when fToEnd; the bytes read go to
 * *pcbRead.  A file that no longer opens gives 0 bytes.  pbBuf holds
 * RA_BUFFER bytes.
 */
static ULONG SumRange(PCSZ pszPath, LONGLONG llStart, ULONGLONG cbMax, BOOL fToEnd,
                      unsigned char *pbBuf, ULONGLONG *pcbRead)
{
    ULONG ulCrc = 0;
    ULONGLONG cbDone = 0;
    FILE *pf = CrtFopen(pszPath, "rb");

    *pcbRead = 0;
    if (pf == NULL)
        return 0;
    /* The worker's own buffer is the only one: no copy through the stream's. */
    setvbuf(pf, NULL, _IONBF, 0);
    if (fseek(pf, (long)llStart, SEEK_SET) == 0) {
        while (fToEnd || cbDone < cbMax) {
            size_t cbWant = RA_BUFFER;
            if (!fToEnd && cbMax - cbDone < cbWant)
                cbWant = (size_t)(cbMax - cbDone);
            size_t cb = fread(pbBuf, 1, cbWant, pf);
            if (cb == 0)
                break;
            ulCrc = Crc32Update(ulCrc, pbBuf, cb);
            cbDone += cb;
        }
    }
    fclose(pf);
    *pcbRead = cbDone;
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
 * SumFile - a slot's file, unlocked: its size when asked, then its CRC-32
 * through Crc32Stream as the sequential design takes it.  When fMaySplit
 * and the file is large, returns its number of pieces instead (it is then
 * closed and not yet summed); else 0.
 */
static ULONG SumFile(RASLOT *pSlot, BOOL fMaySplit)
{
    RAFILE *pFile = &pSlot->file;
    FILE *pf;

    if (fQuery)
        pFile->llSize = QueryFileSize(pFile->szPath);
    pf = CrtFopen(pFile->szPath, "rb");
    if (pf == NULL) {
        pFile->fOpened = FALSE;
        pFile->ulCrc = 0;
        return 0;
    }
    pFile->fOpened = TRUE;
    if (fMaySplit && fseek(pf, 0, SEEK_END) == 0) {
        long lSize = ftell(pf);
        if (lSize >= READAHEAD_SPLIT) {
            fclose(pf);
            return (ULONG)((lSize + READAHEAD_PIECE - 1) / READAHEAD_PIECE);
        }
    }
    pFile->ulCrc = Crc32Stream(pf);
    fclose(pf);
    return 0;
}

/*
 * WorkerThread - takes pieces of the oldest split file, else the next
 * queued file, until ReadAheadStop.
 */
static void WorkerThread(void *pArg)
{
    unsigned char *pbBuf = (unsigned char *)malloc(RA_BUFFER);
    std::unique_lock<std::mutex> lock(mtxQueue);

    (void)pArg;
    for (;;) {
        if (pbBuf != NULL && ulSplitHead != ulSplitTail) {
            RASLOT *pSlot = &aSlots[aulSplit[ulSplitHead % READAHEAD_WINDOW]];
            ULONG iPiece = pSlot->iNextPiece++;
            if (pSlot->iNextPiece == pSlot->cPieces)
                ulSplitHead++;
            BOOL fLast = iPiece + 1 == pSlot->cPieces;
            lock.unlock();
            ULONGLONG cbRead;
            ULONG ulCrc = SumRange(pSlot->file.szPath, (LONGLONG)iPiece * READAHEAD_PIECE,
                                   READAHEAD_PIECE, fLast, pbBuf, &cbRead);
            lock.lock();
            pSlot->paulCrc[iPiece] = ulCrc;
            pSlot->pacbRead[iPiece] = cbRead;
            if (--pSlot->cPiecesLeft == 0) {
                pSlot->file.ulCrc = JoinPieces(pSlot);
                pSlot->iState = RA_DONE;
                if (fCallerWaits)
                    cvDone.notify_one();
            }
            continue;
        }
        if (ulNext != ulTail) {
            RASLOT *pSlot = &aSlots[ulNext % READAHEAD_WINDOW];
            ulNext++;
            pSlot->iState = RA_RUNNING;
            lock.unlock();
            ULONG cPieces = SumFile(pSlot, pbBuf != NULL && cWorkers > 1);
            if (cPieces != 0) {
                pSlot->paulCrc = (ULONG *)calloc(cPieces, sizeof(ULONG));
                pSlot->pacbRead = (ULONGLONG *)calloc(cPieces, sizeof(ULONGLONG));
                if (pSlot->paulCrc == NULL || pSlot->pacbRead == NULL) {
                    /* No room to split: sum it in one pass after all. */
                    free(pSlot->paulCrc);
                    free(pSlot->pacbRead);
                    pSlot->paulCrc = NULL;
                    pSlot->pacbRead = NULL;
                    ULONGLONG cb;
                    pSlot->file.ulCrc = SumRange(pSlot->file.szPath, 0, 0, TRUE, pbBuf, &cb);
                    cPieces = 0;
                }
            }
            lock.lock();
            if (cPieces != 0) {
                pSlot->cPieces = cPieces;
                pSlot->iNextPiece = 0;
                pSlot->cPiecesLeft = cPieces;
                pSlot->iState = RA_SPLIT;
                aulSplit[ulSplitTail % READAHEAD_WINDOW] = (ULONG)(pSlot - aSlots);
                ulSplitTail++;
                if (cIdle > 0)
                    cvWork.notify_all();
            } else {
                pSlot->iState = RA_DONE;
                if (fCallerWaits)
                    cvDone.notify_one();
            }
            continue;
        }
        if (fStopping)
            break;
        cIdle++;
        cvWork.wait(lock);
        cIdle--;
    }
    lock.unlock();
    free(pbBuf);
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
    ulHead = ulNext = ulTail = 0;
    ulSplitHead = ulSplitTail = 0;
    cIdle = 0;
    fCallerWaits = FALSE;
    fStopping = FALSE;
    fQuery = fQuerySize;
    cWorkers = cWant;
    cThrd = 0;
    for (ULONG i = 0; i < cWant; i++) {
        apThrd[cThrd] = ThrdStart(WorkerThread, NULL, RA_STACK);
        if (apThrd[cThrd] != NULL)
            cThrd++;
    }
    if (cThrd == 0)
        return FALSE;
    fActive = TRUE;
    return TRUE;
}

/*
 * ReadAheadQueue - puts a file at the tail; FALSE when the window is full.
 */
BOOL ReadAheadQueue(PCSZ pszPath, ULONG ulTag)
{
    std::lock_guard<std::mutex> lock(mtxQueue);

    if (ulTail - ulHead >= READAHEAD_WINDOW)
        return FALSE;
    RASLOT *pSlot = &aSlots[ulTail % READAHEAD_WINDOW];
    memset(&pSlot->file, 0, sizeof(pSlot->file));
    snprintf(pSlot->file.szPath, sizeof(pSlot->file.szPath), "%s", pszPath);
    pSlot->file.ulTag = ulTag;
    pSlot->iState = RA_QUEUED;
    pSlot->cPieces = 0;
    pSlot->paulCrc = NULL;
    pSlot->pacbRead = NULL;
    ulTail++;
    if (cIdle > 0 && ulTail - ulNext >= RA_WAKE_BATCH)
        cvWork.notify_one();
    return TRUE;
}

/*
 * ReadAheadCollect - copies out the oldest file once it is done and frees
 * its slot.
 */
BOOL ReadAheadCollect(PRAFILE pFile, BOOL fWait)
{
    std::unique_lock<std::mutex> lock(mtxQueue);

    if (ulHead == ulTail)
        return FALSE;
    RASLOT *pSlot = &aSlots[ulHead % READAHEAD_WINDOW];
    if (pSlot->iState != RA_DONE) {
        if (!fWait)
            return FALSE;
        /* The files held back for a batch are wanted now. */
        if (cIdle > 0 && ulNext != ulTail)
            cvWork.notify_all();
        fCallerWaits = TRUE;
        cvDone.wait(lock, [pSlot] { return pSlot->iState == RA_DONE; });
        fCallerWaits = FALSE;
    }
    *pFile = pSlot->file;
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
        std::lock_guard<std::mutex> lock(mtxQueue);
        /* Nothing more is taken; what a worker holds it finishes. */
        ulNext = ulTail;
        ulSplitHead = ulSplitTail;
        fStopping = TRUE;
        cvWork.notify_all();
    }
    for (ULONG i = 0; i < cThrd; i++)
        ThrdJoin(apThrd[i]);
    cThrd = 0;
    for (; ulHead != ulTail; ulHead++) {
        RASLOT *pSlot = &aSlots[ulHead % READAHEAD_WINDOW];
        free(pSlot->paulCrc);
        free(pSlot->pacbRead);
        pSlot->paulCrc = NULL;
        pSlot->pacbRead = NULL;
    }
    fActive = FALSE;
}

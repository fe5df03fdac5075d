/*
 * filesums.cpp - the size and CRC-32 of queued files, in queue order: the
 * scheduling, and the split of large files.  How one file, or one piece of
 * one, is read is fileread.cpp's (SumFile, SumPiece); the calls go one way,
 * from here to there.
 *
 * With one thread the caller calls SumFile itself, when it queues the file.
 *
 * With several, the scheduler is a queue, a lock, and events to sleep on:
 * one per worker, one for the caller.
 *   - The queue is a ring of FILESUMS_WINDOW slots.  The caller fills the
 *     slot at ulTail, publishes what it filled FILESUMS_BATCH entries at a
 *     time (ulQueued), and hands entries back from ulHead, in order, once
 *     they are done.  Workers take files from ulNext, a run of them at a
 *     time while many wait (FilesToTake: a share of those waiting, at most
 *     FILESUMS_TAKE), and pieces of split files from a list of the split
 *     slots, oldest first: pieces before new files, since the caller waits
 *     for the oldest entry, not the newest.
 *   - The lock (hmtx) guards every index, every slot's state and the split
 *     list, and the stack of idle workers.  Files are read outside it; a
 *     slot's own fields belong to the caller until it is published, then to
 *     the worker that takes it until it is done, then to the caller again.
 *     A worker takes the lock once a run: it marks the run's files done
 *     and takes the next run in one hold, and the caller hands back what is
 *     done in order whatever the runs were.  A run's files read before a
 *     large one are marked done before its pieces are read (HandOverRead),
 *     not held back behind them.
 *   - A worker that finds nothing to take resets its own event, goes on
 *     the idle stack and waits.  Whoever takes one off the stack posts its
 *     event: the caller, when it publishes files while every worker is
 *     idle, and a worker, when it takes work while FILESUMS_BEHIND files or
 *     a piece still wait; so the workers awake grow with the work waiting,
 *     one at a time.  Of the threads that share the process's table of
 *     open files (the caller; a worker where KitOwnFileTable gave it none
 *     of its own) at most KitReadersAtOnce() read files taken whole at
 *     once, not counting those whose last file came from the device
 *     (KitReadFromDevice); a worker with a table of its own opens on
 *     nobody's lock and is not held; pieces of large files are open to
 *     every worker.
 *     The worker idle last wakes first, its cache warm.
 *   - The caller, when it must have the oldest entry (the window is full,
 *     or the run ends), resets hevDone and waits on it; the worker that
 *     finishes that entry posts it.
 * The caller's thread is the one that cannot be spread, and waking costs a
 * system call: so the caller takes the lock once a batch, and wakes a
 * worker only when none is awake.  Measured on 100,000 small files, waking
 * every idle worker at once (one event for all) or on every batch cost the
 * walk 10 to 25 %.
 *
 * A large file (SumWhole): a worker opens it and reads its first block
 * (SumOpen); when that fills the buffer its end is looked up through the
 * handle, and one of FILESUMS_SPLIT bytes or more is read as pieces of
 * FILESUMS_PIECE bytes, the last to the end of the file: the first through
 * the handle already open, the others by any worker through handles of
 * their own (SumPiece), each opened by the name and kept only when it is
 * the file the first open found.  The pieces' CRCs are joined with
 * Crc32Combine in order, and a piece that read short ends the file there,
 * so a file cut while it is read gives the CRC and size of the bytes read
 * up to the cut, as one reader would.  When some piece found the name on
 * another file or on none (a file exchanged for another, or renamed away),
 * the worker of the first piece, which waited for the others with its
 * handle open (AwaitPieces), reads the rest through it (SumRest): the size
 * and CRC are then one file's, never a mix of two.  A piece that could not
 * be placed or read before the end gives the file its return code, as a
 * failed read gives it to one reader.  That split is the one place where
 * the modes differ: with one thread a large file is read through its one
 * handle from start to end, with several in pieces through several handles
 * of the same file, in any order.  For a file left alone, one that grows,
 * and one that is cut, both give the same CRC and size; only a file
 * rewritten in place while it is read may give other bytes, which no
 * reader could vouch for either way.
 *
 * The workers come out of the process's thread budget (KitThreadsTake):
 * as many as are free at the first entry queued, which is after the walk's
 * listers took theirs, and more while the caller waits for the oldest
 * entries and threads have come free (the listers end with the walk, when a
 * run of large files may still be read).  Each is given back at the end.
 */
#include "filesums.h"

#include <stdlib.h>
#include <string.h>

#include "crc32.h"
#include "doscalls.h"
#include "fileread.h"
#include "kitext.h"

enum { SLOT_QUEUED = 0, SLOT_READING, SLOT_DONE };

/* One queued entry.  A cache line of its own at least, so that the caller
 * filling one slot and a worker finishing the next share no line. */
typedef struct alignas(64) _SLOT {
    FILESUM sum;                    /* pszText is set when it is handed back */
    /* A split file: its pieces, the next piece no worker has taken and the
     * pieces 1 and up not yet summed (these two under the lock), each
     * piece's CRC, length and failed call's code (each written under the
     * lock by the worker that read it, then read by the one that joins
     * them).  The file the first open found (idFirst), whether some piece
     * found its name on another file or on none (fElsewhere, under the
     * lock), and the event the first piece's worker waits on for the rest
     * (posted under the lock, so that it is not closed under the post). */
    ULONG      cPieces;
    ULONG      iNextPiece;
    ULONG      cPiecesLeft;
    ULONG     *paulCrc;
    ULONGLONG *pacbRead;
    APIRET    *paulRc;
    KITFILEID  idFirst;
    BOOL       fElsewhere;
    HEV        hevPieces;
    PSZ        pszText;             /* the path or mark's text, in achTexts */
} SLOT;

/* What one thread took: a run of whole files, or one piece of a split
 * file. */
typedef struct _WORK {
    BOOL  fPiece;
    SLOT *pSlot;            /* the piece's file */
    ULONG iPiece;
    ULONG cFiles;           /* whole files taken, in queue order */
    ULONG iUndone;          /* the first of them not yet marked done */
    SLOT *apFile[FILESUMS_TAKE];
    BOOL  fBounded;         /* the files counted as one reader in cFileReaders */
} WORK;

static SLOT aSlots[FILESUMS_WINDOW];
/* Each slot's state (under the lock once the slot is published), apart
 * from the slots: the caller looks at a run of them at a time while it
 * holds the lock, and these are a few cache lines where the slots would be
 * one line each. */
static UCHAR abState[FILESUMS_WINDOW];

/* The slots' texts, one after another in the order queued, a ring that
 * starts again at 0 when a text would not fit before its end: the caller
 * writes each text when it queues it and reads it again, to write its
 * line, when it hands it back, and a path of a few dozen bytes in a buffer
 * of its own in each slot put every one on lines of its own, far apart,
 * long gone from the cache by then.  Texts are handed back in the order
 * they came, and fewer than FILESUMS_WINDOW of FILESUMS_TEXT_MAX bytes
 * at most are held when one is added, so with room for two more the free
 * run at the end or at the start always holds it: a text never lies over
 * one still held. */
#define FILESUMS_TEXTS_SIZE ((FILESUMS_WINDOW + 2) * FILESUMS_TEXT_MAX)
static CHAR achTexts[FILESUMS_TEXTS_SIZE];

static struct {
    /* Set by FileSumsBegin or at the first entry, before any worker starts;
     * read-only to the workers. */
    PFNFILESUM pfnResult;
    BOOL       fSizes;
    BOOL       fStarted;            /* the workers were asked for (the first entry) */
    ULONG      cReadersAtOnce;      /* KitReadersAtOnce() */
    /* Workers started (taken from the budget), the caller's alone; 0: the
     * caller sums each file itself. */
    ULONG      cWorkers;
    TID        atid[FILESUMS_MAX_THREADS];
    HEV        ahevWake[FILESUMS_MAX_THREADS];  /* each worker's own */
    unsigned char *apbBuf[FILESUMS_MAX_THREADS];
    HMTX       hmtx;
    HEV        hevDone;
    /* Running counts of entries (the slot is the count modulo
     * FILESUMS_WINDOW).  The caller's alone: */
    ULONG      ulHead;              /* the oldest entry not handed back */
    ULONG      ulTail;              /* the next entry to fill */
    size_t     ibTexts;             /* where in achTexts the next text goes */
    /* Under hmtx (ulQueued written by the caller only): */
    ULONG      ulQueued;            /* entries below it are the workers' to see */
    ULONG      ulNext;              /* the oldest file no worker has taken */
    SLOT      *apSplit[FILESUMS_WINDOW];    /* split slots with pieces to take */
    ULONG      ulSplitHead, ulSplitTail;
    ULONG      cFileReaders;        /* threads reading files they took whole, within the bound */
    ULONG      cTakers;             /* the workers and the caller, as Publish last saw them */
    ULONG      aulIdle[FILESUMS_MAX_THREADS];  /* idle workers, the latest on top */
    ULONG      cIdle;
    BOOL       fCallerWaits;        /* for the entry ulWaitedFor, on hevDone */
    ULONG      ulWaitedFor;
    BOOL       fStop;
} s;

/* The caller's buffer when it sums files itself. */
alignas(FILESUMS_BUFFER_ALIGN) static unsigned char abCallerBuf[FILESUMS_BUFFER];

/*
 * FileSumsThreads - see filesums.h.
 */
ULONG FileSumsThreads(void)
{
    ULONG c = KitThreadBudget();

    return c > FILESUMS_MAX_THREADS ? FILESUMS_MAX_THREADS : c;
}

/* FreePieces - drops a split file's bookkeeping. */
static void FreePieces(SLOT *pSlot)
{
    free(pSlot->paulCrc);
    free(pSlot->pacbRead);
    free(pSlot->paulRc);
    pSlot->paulCrc = NULL;
    pSlot->pacbRead = NULL;
    pSlot->paulRc = NULL;
}

/*
 * JoinPieces - the file's CRC-32, size and ulRc from its pieces in order;
 * a piece that failed gives the file its code, and one that read short
 * ends the file there (what failed past that end is no part of the file).
 */
static void JoinPieces(SLOT *pSlot)
{
    ULONG ulCrc = 0;
    ULONGLONG cb = 0;

    pSlot->sum.ulRc = NO_ERROR;
    for (ULONG i = 0; i < pSlot->cPieces; i++) {
        if (pSlot->paulRc[i] != NO_ERROR) {
            pSlot->sum.ulRc = pSlot->paulRc[i];
            break;
        }
        ulCrc = Crc32Combine(ulCrc, pSlot->paulCrc[i], pSlot->pacbRead[i]);
        cb += pSlot->pacbRead[i];
        if (pSlot->pacbRead[i] != (ULONGLONG)FILESUMS_PIECE)
            break;
    }
    pSlot->sum.ulCrc = ulCrc;
    pSlot->sum.llSize = (LONGLONG)cb;
    FreePieces(pSlot);
}

/* ---- The workers --------------------------------------------------------- */

static void Lock(void) { DosRequestMutexSem(s.hmtx, SEM_INDEFINITE_WAIT); }
static void Unlock(void) { DosReleaseMutexSem(s.hmtx); }

/* A worker taken off the idle stack, or none. */
#define NO_WORKER ((ULONG)-1)

/*
 * PopIdle - under the lock: the worker that went idle last, taken off the
 * stack for the caller of PopIdle to wake once it has left the lock (Wake);
 * NO_WORKER when every worker is awake.
 */
static ULONG PopIdle(void)
{
    return s.cIdle == 0 ? NO_WORKER : s.aulIdle[--s.cIdle];
}

/* Wake - posts the event of a worker that PopIdle handed out. */
static void Wake(ULONG ulWorker)
{
    if (ulWorker != NO_WORKER)
        DosPostEventSem(s.ahevWake[ulWorker]);
}

/*
 * MuchWork - under the lock: more work waits than the workers awake will
 * soon take themselves: a piece of a large file, or FILESUMS_BEHIND files
 * while fewer than KitReadersAtOnce() threads read files within the bound
 * (those waiting on the device do not count).
 */
static BOOL MuchWork(void)
{
    return s.ulSplitHead != s.ulSplitTail ||
           (s.ulQueued - s.ulNext >= FILESUMS_BEHIND && s.cFileReaders < s.cReadersAtOnce);
}

/*
 * OfferPieces - makes pieces 1 and up of the slot's file (whose end is
 * llEnd, and which the first open found to be *pidFirst) open to every
 * worker; piece 0 stays with the worker that asks, which then waits for
 * the rest in AwaitPieces.  FALSE when there is no room for the pieces'
 * bookkeeping: that worker then reads the file whole.
 */
static BOOL OfferPieces(SLOT *pSlot, LONGLONG llEnd, const KITFILEID *pidFirst)
{
    ULONG cPieces = (ULONG)((llEnd + FILESUMS_PIECE - 1) / FILESUMS_PIECE);

    pSlot->paulCrc = (ULONG *)calloc(cPieces, sizeof(ULONG));
    pSlot->pacbRead = (ULONGLONG *)calloc(cPieces, sizeof(ULONGLONG));
    pSlot->paulRc = (APIRET *)calloc(cPieces, sizeof(APIRET));
    if (pSlot->paulCrc == NULL || pSlot->pacbRead == NULL || pSlot->paulRc == NULL ||
        DosCreateEventSem(NULL, &pSlot->hevPieces, 0, FALSE) != NO_ERROR) {
        FreePieces(pSlot);
        return FALSE;
    }
    pSlot->idFirst = *pidFirst;
    pSlot->fElsewhere = FALSE;
    Lock();
    pSlot->cPieces = cPieces;
    pSlot->iNextPiece = 1;
    pSlot->cPiecesLeft = cPieces - 1;
    s.apSplit[s.ulSplitTail++ % FILESUMS_WINDOW] = pSlot;
    ULONG ulWake = PopIdle();
    Unlock();
    Wake(ulWake);
    return TRUE;
}

/*
 * FinishPiece - records piece iPiece (1 and up), the code of what failed
 * in it, and whether its name led elsewhere; the last one wakes the worker
 * of piece 0.
 */
static void FinishPiece(SLOT *pSlot, ULONG iPiece, ULONG ulCrc, ULONGLONG cbRead, APIRET rc,
                        BOOL fElsewhere)
{
    Lock();
    pSlot->paulCrc[iPiece] = ulCrc;
    pSlot->pacbRead[iPiece] = cbRead;
    pSlot->paulRc[iPiece] = rc;
    if (fElsewhere)
        pSlot->fElsewhere = TRUE;
    if (--pSlot->cPiecesLeft == 0)
        DosPostEventSem(pSlot->hevPieces);
    Unlock();
}

/*
 * TakePiece - under the lock: the next piece of the oldest split file;
 * FALSE when no piece is left to take.
 */
static BOOL TakePiece(WORK *pWork)
{
    if (s.ulSplitHead == s.ulSplitTail)
        return FALSE;
    SLOT *pSlot = s.apSplit[s.ulSplitHead % FILESUMS_WINDOW];
    pWork->pSlot = pSlot;
    pWork->fPiece = TRUE;
    pWork->iPiece = pSlot->iNextPiece++;
    if (pSlot->iNextPiece == pSlot->cPieces)
        s.ulSplitHead++;
    return TRUE;
}

/*
 * TakeWork - under the lock: a piece of the oldest split file, else the
 * oldest file nobody has taken (marks are done when queued and skipped).
 * FALSE when there is nothing to take.  fFree: the bound on file readers
 * does not hold the worker: its opens meet no other thread's (a file table
 * of its own), or its last file came from the disk.
 */
static BOOL TakeWork(WORK *pWork, BOOL fFree, ULONG cMost)
{
    if (TakePiece(pWork))
        return TRUE;
    if (!fFree && s.cFileReaders >= s.cReadersAtOnce)
        return FALSE;
    pWork->cFiles = 0;
    pWork->iUndone = 0;
    while (s.ulNext != s.ulQueued && pWork->cFiles < cMost) {
        ULONG i = s.ulNext++ % FILESUMS_WINDOW;
        if (abState[i] == SLOT_QUEUED) {
            abState[i] = SLOT_READING;
            pWork->apFile[pWork->cFiles++] = &aSlots[i];
        }
    }
    if (pWork->cFiles == 0)
        return FALSE;
    pWork->fPiece = FALSE;
    pWork->fBounded = !fFree;
    if (pWork->fBounded)
        s.cFileReaders++;
    return TRUE;
}

/*
 * FilesToTake - under the lock: how many files a worker takes at once, so
 * that it takes the lock once a run of small files, not once a file: its
 * share of the files waiting (them over the threads that take), at least
 * one and at most FILESUMS_TAKE, so that the last files of a run are still
 * spread.  One when its last file came from the device: a run would only
 * line up the device's waits on one thread.
 */
static ULONG FilesToTake(BOOL fFromDisk)
{
    ULONG c = (s.ulQueued - s.ulNext) / (s.cTakers == 0 ? 1 : s.cTakers);

    if (fFromDisk || c < 1)
        return 1;
    return c > FILESUMS_TAKE ? FILESUMS_TAKE : c;
}

/*
 * ReadPiece - outside the lock: reads the piece taken and records it.
 */
static void ReadPiece(const WORK *pWork, unsigned char *pbBuf)
{
    SLOT *pSlot = pWork->pSlot;
    ULONG ulCrc;
    ULONGLONG cbRead;
    BOOL fElsewhere;
    APIRET rc = SumPiece(pSlot->pszText, pWork->iPiece, pWork->iPiece + 1 == pSlot->cPieces,
                         &pSlot->idFirst, pbBuf, &ulCrc, &cbRead, &fElsewhere);

    FinishPiece(pSlot, pWork->iPiece, ulCrc, cbRead, rc, fElsewhere);
}

/*
 * AwaitPieces - on the worker of piece 0 once it has read it (ulCrc,
 * cbRead, rc): waits until every other piece is read; TRUE with the file
 * joined into the slot's sum, FALSE when some piece found the name
 * elsewhere, and the caller then reads the rest through the handle of
 * piece 0, which only its own thread may read through.  While pieces of
 * any split file are left to take, the waiting worker reads them as any
 * worker would: every piece then in flight is read by a thread that waits
 * on nothing, so no two workers of first pieces can wait on each other.
 */
static BOOL AwaitPieces(SLOT *pSlot, ULONG ulCrc, ULONGLONG cbRead, APIRET rc, unsigned char *pbBuf)
{
    pSlot->paulCrc[0] = ulCrc;
    pSlot->pacbRead[0] = cbRead;
    pSlot->paulRc[0] = rc;
    Lock();
    while (pSlot->cPiecesLeft != 0) {
        WORK work;
        if (TakePiece(&work)) {
            Unlock();
            ReadPiece(&work, pbBuf);
            Lock();
            continue;
        }
        ULONG cPosts;
        DosResetEventSem(pSlot->hevPieces, &cPosts);
        Unlock();
        DosWaitEventSem(pSlot->hevPieces, SEM_INDEFINITE_WAIT);
        Lock();
    }
    BOOL fElsewhere = pSlot->fElsewhere;
    Unlock();
    DosCloseEventSem(pSlot->hevPieces);
    if (fElsewhere) {
        FreePieces(pSlot);
        return FALSE;
    }
    JoinPieces(pSlot);
    return TRUE;
}

/*
 * CompleteSlot - under the lock: marks the slot done; TRUE when the caller
 * waits for it and must be posted.
 */
static BOOL CompleteSlot(SLOT *pSlot)
{
    abState[pSlot - aSlots] = SLOT_DONE;
    return s.fCallerWaits && pSlot == &aSlots[s.ulWaitedFor % FILESUMS_WINDOW];
}

/*
 * MarkDone - under the lock: the files of the run read so far, up to iTo
 * (not included), are marked done; TRUE when the caller waits for one of
 * them and must be posted.
 */
static BOOL MarkDone(WORK *pWork, ULONG iTo)
{
    BOOL fPost = FALSE;

    for (; pWork->iUndone < iTo; pWork->iUndone++)
        if (CompleteSlot(pWork->apFile[pWork->iUndone]))
            fPost = TRUE;
    return fPost;
}

/*
 * HandOverRead - outside the lock: the files of the run read before file
 * iFile are marked done now, for the caller to hand back, rather than
 * after iFile, whose pieces take long.
 */
static void HandOverRead(WORK *pWork, ULONG iFile)
{
    if (pWork->iUndone == iFile)
        return;
    Lock();
    BOOL fPost = MarkDone(pWork, iFile);
    Unlock();
    if (fPost)
        DosPostEventSem(s.hevDone);
}

/*
 * SumWhole - outside the lock: file iFile of the run taken, into its
 * slot's sum; a large one in pieces, its first read here, the others left
 * to every worker, and joined here.
 */
static void SumWhole(WORK *pWork, ULONG iFile, unsigned char *pbBuf)
{
    SLOT *pSlot = pWork->apFile[iFile];
    SUMREAD rd;
    LONGLONG llEnd = -1;
    KITFILEID idFirst;

    if (!SumOpen(pSlot->pszText, s.fSizes, pbBuf, &rd, &pSlot->sum))
        return;
    if (SumEndOf(&rd, &llEnd) && llEnd >= FILESUMS_SPLIT && SumIdentity(&rd, &idFirst)) {
        HandOverRead(pWork, iFile);
        if (OfferPieces(pSlot, llEnd, &idFirst)) {
            SumOnTo(&rd, FILESUMS_PIECE, pbBuf);
            if (AwaitPieces(pSlot, rd.ulCrc, rd.cbRead, rd.rc, pbBuf)) {
                SumClose(&rd);
                return;
            }
        }
    }
    SumRest(&rd, pbBuf, &pSlot->sum);
}

/* The timer's count, in its own ticks. */
static ULONGLONG TimerNow(void)
{
    QWORD qw = {0, 0};

    DosTmrQueryTime(&qw);
    return ((ULONGLONG)qw.ulHi << 32) | qw.ulLo;
}

/*
 * CameFromDevice - a whole file of cbRead bytes that took ullTicks of a
 * timer of ulFreq ticks a second was read from the device, as the host
 * tells (KitReadFromDevice).
 */
static BOOL CameFromDevice(ULONGLONG ullTicks, ULONG ulFreq, LONGLONG cbRead)
{
    ULONGLONG ullMicro = ulFreq == 0 ? 0 : ullTicks * 1000000u / ulFreq;

    return KitReadFromDevice(ullMicro, cbRead < 0 ? 0 : (ULONGLONG)cbRead);
}

/*
 * DoWork - outside the lock: reads what was taken, a piece, or the files
 * of the run in order (a piece completes no slot: a split file is complete
 * when the worker of its first piece has joined it, in the run).  Returns
 * whether the run's last file came from the device, timed on a timer of
 * ulFreq ticks a second (0: not timed).
 */
static BOOL DoWork(WORK *pWork, unsigned char *pbBuf, ULONG ulFreq)
{
    BOOL fFromDisk = FALSE;

    if (pWork->fPiece) {
        ReadPiece(pWork, pbBuf);
        return FALSE;
    }
    for (ULONG i = 0; i < pWork->cFiles; i++) {
        ULONGLONG ullStart = ulFreq == 0 ? 0 : TimerNow();
        SumWhole(pWork, i, pbBuf);
        if (ulFreq != 0)
            fFromDisk = CameFromDevice(TimerNow() - ullStart, ulFreq, pWork->apFile[i]->sum.llSize);
    }
    return fFromDisk;
}

/*
 * EndWork - under the lock, after DoWork: the bound on file readers gives
 * back the place a run of files took, and its files are marked done.  TRUE
 * when the caller waits for one of them and must be posted.
 */
static BOOL EndWork(WORK *pWork)
{
    if (pWork->fPiece)
        return FALSE;
    if (pWork->fBounded)
        s.cFileReaders--;
    return MarkDone(pWork, pWork->cFiles);
}

/*
 * WorkerThread - takes and reads work until FileSumsEnd; with none, goes
 * on the idle stack and waits for its event.  A worker that takes work
 * while much more waits wakes the next idle one, so the workers awake grow
 * with the work.  ulWorker indexes its event and its buffer.
 */
static void WorkerThread(ULONG ulWorker)
{
    unsigned char *pbBuf = s.apbBuf[ulWorker];
    HEV hevWake = s.ahevWake[ulWorker];
    BOOL fPostDone = FALSE;
    BOOL fFromDisk = FALSE;         /* this worker's last whole file */
    ULONG ulFreq = 0;
    WORK work;

    BOOL fOwnTable = KitOwnFileTable();
    DosTmrQueryFreq(&ulFreq);

    Lock();
    for (;;) {
        BOOL fTook = TakeWork(&work, fOwnTable || fFromDisk, FilesToTake(fFromDisk));
        BOOL fEnd = !fTook && s.fStop;
        ULONG ulWake = fTook && MuchWork() ? PopIdle() : NO_WORKER;
        if (!fTook && !fEnd) {
            ULONG cPosts;
            DosResetEventSem(hevWake, &cPosts);
            s.aulIdle[s.cIdle++] = ulWorker;
        }
        Unlock();
        if (fPostDone)
            DosPostEventSem(s.hevDone);
        fPostDone = FALSE;
        Wake(ulWake);
        if (fEnd)
            return;
        if (fTook) {
            BOOL fRunFromDisk = DoWork(&work, pbBuf, ulFreq);
            if (!work.fPiece)
                fFromDisk = fRunFromDisk;
            Lock();
            fPostDone = EndWork(&work);
        } else {
            DosWaitEventSem(hevWake, SEM_INDEFINITE_WAIT);
            Lock();
        }
    }
}

/* ---- The caller ---------------------------------------------------------- */

static BOOL AddWorker(void);

/*
 * CountDone - under the lock: the number of done entries from ulHead on,
 * which the caller then hands back outside it.
 */
static ULONG CountDone(void)
{
    ULONG c = 0;

    while (s.ulHead + c != s.ulQueued && abState[(s.ulHead + c) % FILESUMS_WINDOW] == SLOT_DONE)
        c++;
    return c;
}

/*
 * HandBack - calls back for the c oldest entries, which are done.
 */
static void HandBack(ULONG c)
{
    for (; c > 0; c--) {
        SLOT *pSlot = &aSlots[s.ulHead++ % FILESUMS_WINDOW];
        pSlot->sum.pszText = pSlot->pszText;
        s.pfnResult(&pSlot->sum);
    }
}

/*
 * Publish - under the lock: the entries filled since the last time become
 * the workers'.  When files are among them and every worker is idle, one
 * is handed out (to Wake); a worker awake takes them itself, and wakes
 * others when they are many.
 */
static ULONG Publish(void)
{
    s.ulQueued = s.ulTail;
    s.cTakers = s.cWorkers + 1;
    return s.ulNext != s.ulQueued && s.cIdle == s.cWorkers ? PopIdle() : NO_WORKER;
}

/*
 * PublishAndHandBack - publishes what was filled and hands back what is
 * done, without waiting.
 */
static void PublishAndHandBack(void)
{
    Lock();
    ULONG ulWake = Publish();
    ULONG c = CountDone();
    Unlock();
    Wake(ulWake);
    HandBack(c);
}

/*
 * UndoneIn - under the lock: the last entry of ulFrom up to ulTo (not
 * included) that is not done yet; ulTo when all are.
 */
static ULONG UndoneIn(ULONG ulFrom, ULONG ulTo)
{
    for (ULONG ul = ulTo; ul != ulFrom; ul--)
        if (abState[(ul - 1) % FILESUMS_WINDOW] != SLOT_DONE)
            return ul - 1;
    return ulTo;
}

/*
 * HandBackOldest - publishes what was filled, waits until the oldest
 * FILESUMS_REFILL entries (or all, when fewer are queued) are done and
 * hands them back with every done one after them; first it starts the
 * workers that threads come free in the budget allow, and while it waits
 * it reads, as a worker, whatever work no worker has taken.  Waiting for a run, not
 * the oldest alone, spares the caller a sleep and a wake for every file
 * when the workers are the ones behind (two processors, five threads: a
 * wait every third file).
 */
static void HandBackOldest(void)
{
    while (AddWorker())
        ;
    Lock();
    ULONG ulWake = Publish();
    ULONG cRun = s.ulTail - s.ulHead < FILESUMS_REFILL ? s.ulTail - s.ulHead : FILESUMS_REFILL;
    ULONG ulEnd = s.ulHead + cRun;
    for (ULONG ul; (ul = UndoneIn(s.ulHead, ulEnd)) != ulEnd;) {
        WORK work;
        if (TakeWork(&work, FALSE, 1)) {
            /* Work nobody has taken yet: the caller reads it as a worker
             * would rather than sleep (two processors, one worker beside
             * the walk's listers: the walk would otherwise wait idle). */
            s.fCallerWaits = FALSE;
            Unlock();
            Wake(ulWake);
            ulWake = NO_WORKER;
            DoWork(&work, abCallerBuf, 0);
            Lock();
            EndWork(&work);
            continue;
        }
        ULONG cPosts;
        s.fCallerWaits = TRUE;
        s.ulWaitedFor = ul;
        DosResetEventSem(s.hevDone, &cPosts);
        Unlock();
        Wake(ulWake);
        DosWaitEventSem(s.hevDone, SEM_INDEFINITE_WAIT);
        Lock();
        ulWake = NO_WORKER;
    }
    s.fCallerWaits = FALSE;
    ULONG c = CountDone();
    Unlock();
    Wake(ulWake);
    HandBack(c);
}

/*
 * CopyText - a text of cch bytes (pszFrom[cch] its terminator) into a
 * slot's buffer, cut to fit; returns the length kept.  Only the text's own
 * bytes are copied: the caller queues an entry every few microseconds, and
 * the buffer's unused tail is most of it.
 */
static size_t CopyText(PSZ pszTo, PCSZ pszFrom, size_t cch)
{
    if (cch >= FILESUMS_TEXT_MAX)
        cch = FILESUMS_TEXT_MAX - 1;
    memcpy(pszTo, pszFrom, cch);
    pszTo[cch] = '\0';
    return cch;
}

/*
 * Enqueue - the caller's entry into the slot at the tail, after waiting
 * for the oldest while the window is full: a file to read, or a mark (done
 * at once).  The slot is the caller's until it is published, which
 * happens FILESUMS_BATCH entries at a time.
 */
static void Enqueue(PCSZ pszText, ULONG ulValue, BOOL fFile)
{
    while (s.ulTail - s.ulHead >= FILESUMS_WINDOW)
        HandBackOldest();
    SLOT *pSlot = &aSlots[s.ulTail % FILESUMS_WINDOW];
    size_t cchText = strlen(pszText);
    size_t cbKept = (cchText < FILESUMS_TEXT_MAX ? cchText : FILESUMS_TEXT_MAX - 1) + 1;
    if (s.ibTexts + cbKept > sizeof achTexts)
        s.ibTexts = 0;
    pSlot->pszText = &achTexts[s.ibTexts];
    s.ibTexts += cbKept;
    memset(&pSlot->sum, 0, sizeof pSlot->sum);
    pSlot->sum.cchText = CopyText(pSlot->pszText, pszText, cchText);
    pSlot->sum.ulCrcWas = ulValue;     /* cFields for a mark: one word */
    pSlot->sum.fFile = fFile;
    pSlot->paulCrc = NULL;
    pSlot->pacbRead = NULL;
    pSlot->paulRc = NULL;
    /* A path cut to fit would name another file: it is not opened. */
    BOOL fFits = cchText < FILESUMS_TEXT_MAX;
    if (fFile && !fFits)
        pSlot->sum.ulRc = ERROR_FILENAME_EXCED_RANGE;
    abState[s.ulTail % FILESUMS_WINDOW] = fFile && fFits ? SLOT_QUEUED : SLOT_DONE;
    s.ulTail++;
    if (s.ulTail - s.ulQueued >= FILESUMS_BATCH)
        PublishAndHandBack();
}

/*
 * StopWorkers - ends every worker, closes what they used and gives their
 * threads back to the budget.  Only with workers started.
 */
static void StopWorkers(void)
{
    Lock();
    s.fStop = TRUE;
    ULONG cIdle = s.cIdle;
    s.cIdle = 0;
    Unlock();
    for (ULONG i = 0; i < cIdle; i++)
        Wake(s.aulIdle[i]);
    for (ULONG i = 0; i < s.cWorkers; i++)
        DosWaitThread(&s.atid[i], DCWW_WAIT);
    for (ULONG i = 0; i < s.cWorkers; i++) {
        free(s.apbBuf[i]);
        DosCloseEventSem(s.ahevWake[i]);
    }
    DosCloseEventSem(s.hevDone);
    DosCloseMutexSem(s.hmtx);
    KitThreadsGive(s.cWorkers);
    s.cWorkers = 0;
}

/*
 * AddWorker - one more worker, its thread taken from the budget: its
 * buffer, its event and its thread.  FALSE, with nothing kept, when the
 * budget has no thread free or a part cannot be had.  Only the caller
 * counts the workers; one started now first looks for work, so entries
 * published meanwhile are not left waiting for a wake.
 */
static BOOL AddWorker(void)
{
    ULONG i = s.cWorkers;

    if (i >= FILESUMS_MAX_THREADS || KitThreadsTake(1) != 1)
        return FALSE;
    s.apbBuf[i] = (unsigned char *)aligned_alloc(FILESUMS_BUFFER_ALIGN, FILESUMS_BUFFER);
    if (s.apbBuf[i] != NULL) {
        if (DosCreateEventSem(NULL, &s.ahevWake[i], 0, FALSE) == NO_ERROR) {
            if (DosCreateThread(&s.atid[i], WorkerThread, i, CREATE_READY | STACK_SPARSE,
                                FILESUMS_STACK) == NO_ERROR) {
                s.cWorkers++;
                return TRUE;
            }
            DosCloseEventSem(s.ahevWake[i]);
        }
        free(s.apbBuf[i]);
    }
    KitThreadsGive(1);
    return FALSE;
}

/*
 * StartWorkers - at the first entry: the semaphores and as many workers as
 * the budget has free; s.cWorkers stays 0 when none can be had, and the
 * run is sequential.
 */
static void StartWorkers(void)
{
    s.fStarted = TRUE;
    if (FileSumsThreads() <= 1)
        return;
    s.cReadersAtOnce = KitReadersAtOnce();
    if (DosCreateMutexSem(NULL, &s.hmtx, 0, FALSE) != NO_ERROR)
        return;
    if (DosCreateEventSem(NULL, &s.hevDone, 0, FALSE) != NO_ERROR) {
        DosCloseMutexSem(s.hmtx);
        return;
    }
    while (AddWorker())
        ;
    if (s.cWorkers == 0) {
        DosCloseEventSem(s.hevDone);
        DosCloseMutexSem(s.hmtx);
    }
}

/*
 * FileSumsBegin - see filesums.h.
 */
void FileSumsBegin(PFNFILESUM pfnResult, BOOL fSizes)
{
    memset(&s, 0, sizeof s);
    s.pfnResult = pfnResult;
    s.fSizes = fSizes;
}

/*
 * HandBackAtOnce - the sequential path of both queue calls: a file summed
 * now, or a mark, handed straight to the callback, as Enqueue would hand
 * it back later (a text cut to fit, and a cut path not opened).
 */
static void HandBackAtOnce(PCSZ pszText, ULONG ulValue, BOOL fFile)
{
    FILESUM sum;
    CHAR szCut[FILESUMS_TEXT_MAX];
    size_t cchText = strlen(pszText);

    memset(&sum, 0, sizeof sum);
    sum.pszText = pszText;
    sum.cchText = cchText;
    if (cchText >= FILESUMS_TEXT_MAX) {
        sum.cchText = CopyText(szCut, pszText, cchText);
        sum.pszText = szCut;
        if (fFile)
            sum.ulRc = ERROR_FILENAME_EXCED_RANGE;
    } else if (fFile) {
        SumFile(pszText, s.fSizes, abCallerBuf, &sum);
    }
    sum.ulCrcWas = ulValue;            /* cFields for a mark: one word */
    sum.fFile = fFile;
    s.pfnResult(&sum);
}

/*
 * FileSumsQueue - see filesums.h.
 */
void FileSumsQueue(PCSZ pszPath, ULONG ulCrcWas)
{
    if (s.pfnResult == NULL)
        return;
    if (!s.fStarted)
        StartWorkers();
    if (s.cWorkers == 0)
        HandBackAtOnce(pszPath, ulCrcWas, TRUE);
    else
        Enqueue(pszPath, ulCrcWas, TRUE);
}

/*
 * FileSumsMark - see filesums.h.
 */
void FileSumsMark(PCSZ pszText, ULONG cFields)
{
    if (s.pfnResult == NULL)
        return;
    if (!s.fStarted)
        StartWorkers();
    if (s.cWorkers == 0)
        HandBackAtOnce(pszText, cFields, FALSE);
    else
        Enqueue(pszText, cFields, FALSE);
}

/*
 * FileSumsEnd - see filesums.h.
 */
void FileSumsEnd(void)
{
    if (s.cWorkers != 0) {
        while (s.ulHead != s.ulTail)
            HandBackOldest();
        StopWorkers();
    }
    memset(&s, 0, sizeof s);
}

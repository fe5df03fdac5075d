/*
 * kittune.h - the kit's tuning constants, all in one place: the threads it
 * runs, how much it holds in flight, how large a piece of work is.  Each
 * says what it trades; bench/README.md has the measurements behind them.
 * None changes what a capsule or a report says, only how fast and in how
 * much memory the kit gets there.
 */
#ifndef KARVEX_KITTUNE_H
#define KARVEX_KITTUNE_H

/* ---- The threads (the one budget: platform/src/posix/budget.cpp) --------- */

/* The budget's ceiling, whatever KARVEX_THREADS or the processors say:
 * more threads than this only queue on the same disk and locks. */
#define KIT_MAX_THREADS          16

/* One folder lister per this many threads of the budget (at least one, at
 * most AHEAD_MAX_LISTERS), the rest read files: listers keep the walk from
 * waiting on searches, readers keep it from waiting on file sums. */
#define AHEAD_BUDGET_PER_LISTER  4

/* Listers at most: three kept ahead of the walk on /usr, a fourth gained
 * nothing, and more made the walk slower (they contend with the readers and
 * with each other in the same folders). */
#define AHEAD_MAX_LISTERS        3

/* ---- The file sums (common/filesums.cpp, common/fileread.cpp) ------------ */

/* Entries queued, not yet handed back: wide enough for a walk to go on past
 * a run of large files while the workers read them (2,048 held the capsule
 * of /usr back by a tenth), at about 1 KiB of memory each. */
#define FILESUMS_WINDOW          8192

/* One thread's read buffer: large enough that a read is mostly the copy,
 * small enough to stay in the second-level cache for the CRC after it. */
#define FILESUMS_BUFFER          (256UL << 10)

/* Where a read buffer starts: on a page.  The kernel copies a file out of
 * the page cache a page at a time with rep movsb, which is several times
 * slower into a buffer that begins off a cache line; malloc's 16 bytes of
 * header made the capsule of /usr spend 54% of its readers' time in that
 * copy.  Every buffer a file's bytes are read into starts here. */
#define FILESUMS_BUFFER_ALIGN    4096UL

/* A file this large is summed in pieces by several workers (a large file
 * no longer waits on one thread), each piece this long (fewer pieces, fewer
 * opens and joins; more pieces, more workers on one file). */
#define FILESUMS_SPLIT           (32LL << 20)
#define FILESUMS_PIECE           (8LL << 20)

/* A worker's own frames; the host adds its allowance for itself. */
#define FILESUMS_STACK           (64UL << 10)

/* Entries published to the workers at once: the caller takes the lock once
 * a batch, not once a file, at the cost of a batch's delay before a worker
 * sees the first of them. */
#define FILESUMS_BATCH           64

/* Entries the caller waits for once the window is full: a run, not the
 * oldest alone, spares it a sleep and a wake for every file when the workers
 * are the ones behind. */
#define FILESUMS_REFILL          (FILESUMS_WINDOW / 8)

/* Files waiting that call one more worker awake: fewer wakes (each a system
 * call) against workers left asleep while work waits. */
#define FILESUMS_BEHIND          128

/* Files a worker takes at once, at most, when many wait (it takes its
 * share of them): the scheduler's lock once a run of small files, not once
 * a file, against a run read on one thread where others might have shared
 * it. */
#define FILESUMS_TAKE            8

/* Whole small files read at once, at most, by the threads that share one
 * table of open files (the host's reason is its own: KitReadersAtOnce):
 * past 8 the check of a folder of 200,000 files took twice as long as with
 * 8; workers with a table of their own, pieces of large files and workers
 * waiting on the device are not counted. */
#define FILESUMS_FILE_READERS    8

/* A whole file whose open, read and close took longer than this, in
 * microseconds, plus one for each KiB read (1 GB/s, far below a read from
 * the cache) came from the device: a cold disk answers more requests at
 * once, a warm cache does not. */
#define FILESUMS_DISK_MICROSECONDS 100

/* ---- The walker's searches (common/rcopy.cpp) ---------------------------- */

/* The walk's entry buffer: a search hands out as many entries a call as it
 * holds, so its lock, handle lookup and call are paid once a run of entries,
 * not once an entry (one entry a call was a lock per file on the walking
 * thread).  Written by the search and read back at once, it is kept small
 * enough to stay in the first-level cache: 16 KiB holds over 300 entries of
 * names of 15 bytes, and 57 of the longest names. */
#define RCOPY_FIND_BUFFER        (16u << 10)

/* ---- The walk's folders listed ahead (platform/src/walk/findahead.cpp) --- */

/* Folders listed before the walk reaches them, and the bytes their listings
 * may take: far enough ahead that the walk rarely waits, bounded so that a
 * huge tree is not held in memory. */
#define AHEAD_WINDOW             256
#define AHEAD_BYTES              (32u << 20)

/* Free places that wake a lister waiting for room: a wake (an interrupt
 * between processors) per half window, not per folder the walk takes. */
#define AHEAD_REFILL             (AHEAD_WINDOW / 2)

/* A listing made ahead is copied to the walking thread for its last
 * serve up to this many bytes, so that the walk frees only memory of its
 * own heap (freeing a lister's waits on that lister's heap, a folder at a
 * time); a larger one is handed over where it lies, so that a folder of a
 * million files is never held twice, and its one free waits at most once. */
#define AHEAD_SERVE_COPY_BYTES   (64u << 10)

/* A lister's own frames, as FILESUMS_STACK is a worker's. */
#define AHEAD_STACK              (64u << 10)

/* A folder this large is looked at by several threads, in shares of this
 * many names at least: reading the names is quick, the stat and attribute
 * query of each are the cost (on /usr from 512 and 256: 1.06x of the
 * parallel limit; from 2,048 and 1,024: 1.21x; from 256 and 128: 1.12x). */
#define FIND_WIDE_ENTRIES        512
#define FIND_WIDE_SHARE          256

/* Shares of one folder at most: more shares balance the threads better,
 * each costs a little bookkeeping and a join. */
#define FIND_WIDE_MAX_SHARES     64

/* A folder whose own size (its blocks of names) is this large or more is
 * read in parts at once, where the file system's positions in a folder are
 * its names' hashes (an indexed ext4 folder), each part FIND_PART_BYTES of
 * it, every part's getdents FIND_PART_BUFFER at a time: one stream read a
 * folder of a million names in 0.36 s, 15 threads in parts in 0.05 s.  A
 * part reads up to one buffer past its end, which the next part reads
 * again, so a part is many buffers long. */
#define FIND_PARTS_FROM          (2u << 20)
#define FIND_PART_BYTES          (1u << 20)
#define FIND_PART_BUFFER         (32u << 10)

/* HostSortByName gathers a listing's entries into their order, each asked
 * of memory this many moves before its turn: the entries lie in the
 * folder's hash order, and moving them with each fetch waited for was two
 * thirds of the listing's own time in a folder of a million names.  More
 * fetches in flight than the processor keeps gain nothing. */
#define SORT_FETCH_AHEAD         16

/* ---- Folded names kept for the case-insensitive lookup (foldcache.cpp) -- */

/* Folders kept, and the bytes of them all: a check that misses names asks
 * the same few folders again and again, and each kept folder spares a read
 * of it per missing name; more folders, more memory held for the run. */
#define FOLD_CACHE_FOLDERS       8
#define FOLD_CACHE_BYTES         (16u << 20)

/* A folder's names kept as they are, up to 400,000 or so of the usual
 * length; a larger folder keeps an index of hashes of FOLD_INDEX_BITS bits
 * (4 MiB), each name at FOLD_INDEX_PROBES places, that tells a missing name
 * from the million names of one folder all but once in 6,000: more bits or
 * probes, fewer reads of a huge folder for a name it seems to hold. */
#define FOLD_NAMES_BYTES         (8u << 20)
#define FOLD_INDEX_BITS          (1u << 25)
#define FOLD_INDEX_PROBES        4

/* ---- The CRC of a stream (common/crc32.cpp) ------------------------------ */

/* Crc32Stream reads this much at a time: a block this size still sits in
 * the second-level cache when the kernel reads it after fread. */
#define CRC32_STREAM_BLOCK       (256u * 1024u)

/* ---- The check's CSV and rules file (common/linein.cpp) ------------- */

/* The CSV is read this much at a time and split into lines from there:
 * reading it a character at a time through its stream took 5% of a check's
 * processor time on two processors. */
#define CSV_READ_BLOCK           (64u * 1024u)

/* ---- Threads' stacks (platform/src/posix/thread.cpp, agent/jobstart.cpp) - */

/* How much larger the build makes every frame: a sanitizer build says 2
 * (CMakeLists.txt); a plain build 1. */
#ifndef KARVEX_STACK_SCALE
#define KARVEX_STACK_SCALE 1
#endif

/* Added to every stack a thread asks for: here the host layer and the C
 * library run on the thread's own stack (a directory search, a printf with
 * its conversion buffers), which on OS/2 the system's call gate spares it.
 * More is address space reserved per thread; less, a deep walk that
 * overflows in the layer rather than in its own frames. */
#define HOST_STACK_ALLOWANCE     (256 * 1024)

/* The job thread's stack: it must hold the walk of the deepest tree a
 * 259-character path allows (127 levels of one-letter names, a file at the
 * bottom).  Measured by bench/snapshot_stack, C runtime included: 29,240
 * bytes built with GCC -O2 and 33,112 with Clang -O2, so 32,768 does not
 * hold; 58,936 and 64,032 under AddressSanitizer.  Twice the largest figure,
 * in whole pages, times the build's frame growth. */
#define SNAPSHOT_STACK_SIZE      (65536 * KARVEX_STACK_SCALE)

/* ---- Streams and copies (crt_stream.cpp, dir.cpp, dosfile.cpp) ----------- */

/* A text stream's raw bytes read ahead of its line conversion: fewer reads
 * against memory held per open text stream. */
#define CRT_RAW_BUFFER           (64 * 1024)

/* stdio's own buffer for a "rb" stream (a CSV, a capsule list read whole):
 * a read is mostly the copy at this size, and it stays in the cache. */
#define CRT_SCAN_BUFFER          (256 * 1024)

/* stdio's own buffer for a "w" stream: a capsule's CSV is megabytes, and
 * each flush is a write to the door's descriptor. */
#define CRT_WRITE_BUFFER         (64 * 1024)

/* DosCopy reads and writes this much at a time: fewer system calls against
 * the buffer it holds while it copies. */
#define COPY_CHUNK               (256 * 1024)

/* Files up to this size get no sequential hint: the kernel's first
 * read-ahead (128 KiB) already takes in a smaller one whole, so the hint
 * would be a system call per file for nothing. */
#define DOSOPEN_HINT_MIN         (128 * 1024)

/* The seal reads the files it digests this much at a time (common/seal.cpp):
 * a CSV of megabytes in few reads, in a buffer kept for the process. */
#define SEAL_READ_BLOCK          65536

/* ---- Waits and their steps ---------------------------------------------- */

/* A lock asked for with a timeout is tried again at steps this long
 * (filelock.cpp; the kernel waits for such a lock only for ever): a shorter
 * step takes a freed lock sooner at the cost of more tries, a longer one
 * leaves the file idle after its holder is done.  A list's lock is held for
 * an append and a sync, milliseconds. */
#define FILELOCK_STEP_MS         5

/* How long a job waits for another job's append to the capsule list before
 * it leaves its capsule unlisted (agent/snapshot.cpp): an append and a sync
 * take milliseconds, a disk that hangs far longer; longer keeps a job
 * waiting on a hung holder, shorter leaves capsules unlisted behind a slow
 * disk. */
#define SNAPSHOT_LIST_LOCK_MS    30000

/* A job whose capsule name is taken reads the clock every SNAPSHOT_RETRY_MS
 * until the name changes; a name that the clock still shows after
 * SNAPSHOT_NAME_WAIT_MS of steps means a clock that does not move, and the
 * job is refused.  The wait is counted in the steps slept, not read off the
 * clock that is in question.  A shorter step sees the next second sooner,
 * at more reads of the clock. */
#define SNAPSHOT_NAME_WAIT_MS    5000
#define SNAPSHOT_RETRY_MS        50

/* How often the analyser reads the clock while it waits for a free report
 * folder name (analyser/report.cpp), as SNAPSHOT_RETRY_MS for a capsule. */
#define REPORT_RETRY_MS          50

/* How long a key's escape sequence may take to arrive whole (kbd.cpp): a
 * terminal sends one at once; a longer wait delays a lone Esc pressed. */
#define KBD_SEQ_TIMEOUT_MS       100

/* How often a create that lost its name to another process (EEXIST after
 * the entry was found missing, or gone after it was found) looks again
 * (door.cpp): each try is two system calls; a name contested past this is
 * an error the run reports. */
#define DOOR_CREATE_TRIES        4

/* ---- The names of a capsule kept by --added (analyser/nameset.cpp) ------ */

/* The set's first slots (a power of two) and text bytes, each doubled when
 * full: a small capsule costs little memory, a large one a few doublings. */
#define NAMESET_FIRST_SLOTS      1024u
#define NAMESET_FIRST_TEXT       (64u * 1024u)

#endif /* KARVEX_KITTUNE_H */

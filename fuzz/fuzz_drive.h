/*
 * fuzz_drive.h - the small fixture drives every fuzz target runs against.
 *
 * C: is a folder holding a few files and folders in mixed case and an empty
 * capsule store; D: is a sibling folder whose name starts with C:'s, so that
 * a resolution that checked "inside the root" by a bare prefix would show;
 * a folder beside both holds a file that no drive path may ever reach.
 * Everything lies under one temporary folder, removed at exit.
 */
#ifndef KARVEX_FUZZ_DRIVE_H
#define KARVEX_FUZZ_DRIVE_H

#include <string>

struct FuzzDrives {
    std::string sBase;      /* the temporary folder holding everything */
    std::string sRootC;     /* host root of C: */
    std::string sRootD;     /* host root of D:, sRootC + "-d" */
    std::string sOutside;   /* a folder on no drive */
};

/* Lays the drives out once per process and maps them.  Later calls return
 * the same drives. */
const FuzzDrives &FuzzSetUpDrives(void);

/* Moves the working directory to C:\OS2, so that relative paths and ".."
 * climb from below the root.  The fuzzer's own path arguments (corpus
 * folders, files, the artifact prefix) are made absolute first, since it
 * reads and writes them after this. */
void FuzzEnterDriveC(int *pargc, char ***pargv);

/* Sends the programs' console lines (progress, traces) to /dev/null, so that
 * the fuzzer's own output stays readable. */
void FuzzSilenceStdout(void);

/* Writes a host file byte for byte; aborts when it cannot. */
void FuzzWriteFile(const std::string &sPath, const void *pv, size_t cb);

#endif

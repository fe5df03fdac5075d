/*
 * fuzz_drive.cpp - the fixture drives of the fuzz targets.
 */
#include "fuzz_drive.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

// Filled once by FuzzSetUpDrives and handed out by reference, so the callers and the exit handler
// all read the same paths.
static FuzzDrives g_drives;
static bool g_fReady = false;

// Prints errno as it stands on entry, so call it straight after the call that failed.
static void Die(const char *pszWhat, const std::string &sPath)
{
    fprintf(stderr, "fuzz fixture: %s %s: %s\n", pszWhat, sPath.c_str(), strerror(errno));
    abort();
}

void FuzzWriteFile(const std::string &sPath, const void *pv, size_t cb)
{
    int fd = open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Die("cannot create", sPath);
    const char *pb = (const char *)pv;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. With cb 0
    // it is skipped, and O_TRUNC has already left an empty file.
    while (cb > 0) {
        ssize_t n = write(fd, pb, cb);
        if (n <= 0)
            Die("cannot write", sPath);
        pb += n;
        cb -= (size_t)n;
    }
    close(fd);
}

static void Put(const std::string &sPath, const std::string &sContent)
{
    // open creates the file but not its folders, so these must exist first.
    fs::create_directories(fs::path(sPath).parent_path());
    FuzzWriteFile(sPath, sContent.data(), sContent.size());
}

static void RemoveBase(void)
{
    // The error_code form reports failure without throwing; an exception leaving an exit handler
    // would end the process.
    std::error_code ec;
    fs::remove_all(g_drives.sBase, ec);
}

const FuzzDrives &FuzzSetUpDrives(void)
{
    if (g_fReady)
        return g_drives;

    std::string sTmpl = (fs::temp_directory_path() / "karvex-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on sTmpl holds the real folder name.
    if (mkdtemp(sTmpl.data()) == nullptr)
        Die("mkdtemp", sTmpl);
    g_drives.sBase = sTmpl;
    g_drives.sRootC = sTmpl + "/drive";
    g_drives.sRootD = sTmpl + "/drive-d";
    g_drives.sOutside = sTmpl + "/outside";
    atexit(RemoveBase);

    const std::string &c = g_drives.sRootC;
    Put(c + "/CONFIG.SYS", "PROTSHELL=C:\\OS2\\PMSHELL.EXE\r\n");
    Put(c + "/OS2/CMD.EXE", std::string(3000, 'x'));
    Put(c + "/OS2/DLL/DOSCALL1.DLL", "123456789");
    Put(c + "/OS2/DLL/empty.dll", "");
    Put(c + "/Home/Docs/budget, 2026.csv", "item;amount\r\n");
    Put(c + "/Home/Docs/<b>&amp;'x'.txt", "markup in a name\r\n");
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "e" would become part of \x9f.
    Put(c + "/Home/Docs/Stra\xc3\x9f" "e.txt", "non-ASCII\r\n");
    fs::create_directories(c + "/HOME/OS2KARVEX/F");
    fs::create_directories(c + "/Mixed/Case/Deep/er");
    Put(g_drives.sRootD + "/secret", "D: only\n");
    Put(g_drives.sOutside + "/passwd", "outside every drive\n");
    Put(g_drives.sBase + "/passwd", "beside the drives\n");

    setenv("OS2_DRIVE_C", c.c_str(), 1);
    setenv("OS2_DRIVE_D", g_drives.sRootD.c_str(), 1);
    // A mapping inherited from the environment would let E: to Z: resolve, where the model in
    // fuzz_path.cpp expects ERROR_INVALID_DRIVE.
    for (char ch = 'E'; ch <= 'Z'; ch++) {
        char szName[16];
        snprintf(szName, sizeof szName, "OS2_DRIVE_%c", ch);
        unsetenv(szName);
    }
    g_fReady = true;
    return g_drives;
}

/* A path argument made absolute against the working directory. */
static char *Absolute(const char *pszArg, size_t cchPrefix)
{
    // The first cchPrefix characters are the flag and stay in front: in /work, "-dict=a.txt"
    // becomes "-dict=/work/a.txt".
    std::string sPrefix(pszArg, cchPrefix);
    std::string sPath(pszArg + cchPrefix);
    // nullptr tells the caller to keep the argument as it is.
    if (sPath.empty() || sPath[0] == '/')
        return nullptr;
    std::string sAbs = sPrefix + (fs::current_path() / sPath).string();
    /* A folder prefix ends in "/"; keep it so artifacts still land inside. */
    if (sPath.back() == '/' && sAbs.back() != '/')
        sAbs += '/';
    return strdup(sAbs.c_str());
}

void FuzzEnterDriveC(int *pargc, char ***pargv)
{
    static const char *const apszPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=",
                                                "-dict=", "-seed_inputs="};
    char **argv = *pargv;
    for (int i = 1; i < *pargc; i++) {
        char *pszAbs = nullptr;
        if (argv[i][0] != '-') {
            pszAbs = Absolute(argv[i], 0);
        } else {
            for (const char *pszFlag : apszPathFlags)
                if (strncmp(argv[i], pszFlag, strlen(pszFlag)) == 0)
                    pszAbs = Absolute(argv[i], strlen(pszFlag));
        }
        if (pszAbs != nullptr)
            argv[i] = pszAbs;       /* kept for the whole run */
    }
    const FuzzDrives &drives = FuzzSetUpDrives();
    // This must follow the loop, because Absolute reads the current directory.
    if (chdir((drives.sRootC + "/OS2").c_str()) != 0)
        Die("cannot enter", drives.sRootC + "/OS2");
}

void FuzzSilenceStdout(void)
{
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        Die("cannot open", "/dev/null");
    // Text still buffered would otherwise go to /dev/null after the switch.
    fflush(stdout);
    // Only descriptor 1 is redirected, so messages on stderr, such as Die's, still show.
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

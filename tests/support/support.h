/*
 * Test support: temporary fixture trees and a runner for the built programs.
 *
 * The runner starts a program with a chosen environment and working folder,
 * captures standard output and standard error byte for byte (pipes, so no
 * terminal adds carriage returns) and can put a pseudo-terminal on standard
 * input to answer a key prompt the way a user would.
 */
#ifndef KARVEX_TESTS_SUPPORT_H
#define KARVEX_TESTS_SUPPORT_H

#include <string>
#include <vector>

namespace karvex_test {

/* A folder under the system's temporary directory, removed with its contents. */
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    const std::string &Root() const { return m_root; }
    /* Host path of a relative name ("a/b/c.txt"). */
    std::string Path(const std::string &rel) const;
    /* Creates the parents as needed; the content is written byte for byte. */
    void Write(const std::string &rel, const std::string &content) const;
    void Mkdir(const std::string &rel) const;
    std::string Read(const std::string &rel) const;
    bool Exists(const std::string &rel) const;

private:
    std::string m_root;
};

std::string ReadFile(const std::string &hostPath);
void WriteFile(const std::string &hostPath, const std::string &content);

/* Gives a host entry the OS/2 attribute bits in user.DOSATTRIB, in its text
 * form ("0x4"); false when the file system keeps no user attributes. */
bool SetDosAttrib(const std::string &hostPath, const char *pszBits);

struct RunOptions {
    std::vector<std::string> argv;          /* argv[0] is the program's path */
    std::vector<std::string> env;           /* "NAME=value" set, "NAME" removed */
    std::string cwd;                        /* empty: the test's own */
    bool usePty = false;                    /* stdin is a pseudo-terminal */
    std::string stdinText;                  /* without a pty: fed to stdin, then closed */
    std::string keyAfter;                   /* with a pty: send key once stdout holds this */
    std::string key = " ";
    int timeoutSeconds = 60;
};

struct RunResult {
    int exitStatus = -1;                    /* -1 when killed by a signal or timed out */
    int termSignal = 0;
    bool timedOut = false;
    std::string out;
    std::string err;
    std::string ptyOut;                     /* what the terminal showed (echo) */
};

RunResult Run(const RunOptions &opt);

/* Path of a built program, from the KARVEX_BIN_DIR the build passes to tests. */
std::string BinPath(const std::string &name);

/* The content of tests/golden/<rel> in the source tree the tests were built
 * from, byte for byte; "" when there is no such file. */
std::string Golden(const std::string &rel);

/* Replaces every match of the date and time patterns the kit prints with a fixed mark. */
std::string MaskTimes(const std::string &text);

}  // namespace karvex_test

#endif

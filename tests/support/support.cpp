/*
 * Gives the tests throwaway folders, whole-file reads and writes, and a runner that starts a
 * program and collects what it prints. Run forks a child with pipes on its outputs and a pipe or
 * pseudo-terminal on its input, then polls until both outputs are closed or the time is up, and
 * only then collects the exit status. A key for the terminal goes out at once or when the awaited
 * text has appeared. MaskTimes then makes such output comparable with a stored text. Setup
 * failures in the parent throw, while the child reports its own through exit codes.
 */
#include "support.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace karvex_test {

TempTree::TempTree()
{
    // mkdtemp replaces the six X in place, so it needs a writable copy that ends in a null
    // character.
    std::string tmpl = (fs::temp_directory_path() / "karvex-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    m_root = buf.data();
}

TempTree::~TempTree()
{
    // The calls below report through this code instead of throwing, because an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    /* Fixtures may drop write bits to make unreadable files; give them back. */
    for (auto it = fs::recursive_directory_iterator(m_root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Links are passed over, since the change would go to their target, possibly outside the
        // tree. A folder gets its rights back before the iterator steps into it.
        if (!it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_root, ec);
}

std::string TempTree::Path(const std::string &rel) const
{
    return rel.empty() ? m_root : m_root + "/" + rel;
}

void TempTree::Write(const std::string &rel, const std::string &content) const
{
    fs::path p = Path(rel);
    fs::create_directories(p.parent_path());
    WriteFile(p.string(), content);
}

void TempTree::Mkdir(const std::string &rel) const { fs::create_directories(Path(rel)); }

std::string TempTree::Read(const std::string &rel) const { return ReadFile(Path(rel)); }

bool TempTree::Exists(const std::string &rel) const
{
    std::error_code ec;
    // Looks at the entry itself, so a link whose target is gone still exists.
    return fs::exists(fs::symlink_status(Path(rel), ec));
}

std::string ReadFile(const std::string &hostPath)
{
    // A file that cannot be opened is not an error here: the result is then an empty string.
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string &hostPath, const std::string &content)
{
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(content.data(), (std::streamsize)content.size());
    if (!out)
        throw std::runtime_error("cannot write " + hostPath);
}

bool SetDosAttrib(const std::string &hostPath, const char *pszBits)
{
    // The value is stored without a closing null character. Flags of 0 create the attribute or
    // replace an existing one.
    return setxattr(hostPath.c_str(), "user.DOSATTRIB", pszBits, strlen(pszBits), 0) == 0;
}

std::string BinPath(const std::string &name)
{
    const char *dir = getenv("KARVEX_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

std::string Golden(const std::string &rel)
{
    return ReadFile(std::string(KARVEX_SOURCE_DIR) + "/tests/golden/" + rel);
}

static void SetNonBlock(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

RunResult Run(const RunOptions &opt)
{
    RunResult res;
    int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
    int master = -1, slave = -1;
    if (pipe(outPipe) || pipe(errPipe))
        throw std::runtime_error("pipe failed");
    if (opt.usePty) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr))
            throw std::runtime_error("openpty failed");
    } else if (pipe(inPipe)) {
        throw std::runtime_error("pipe failed");
    }

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (opt.usePty) {
            // Only a session leader without a terminal can take one, so setsid comes before
            // TIOCSCTTY. The pty then becomes the child's controlling terminal.
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            close(master);
            close(slave);
        } else {
            dup2(inPipe[0], 0);
            close(inPipe[0]);
            // The child must give up its copy of the write end, or it would never see the end of
            // its own input.
            close(inPipe[1]);
        }
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]); close(outPipe[1]);
        close(errPipe[0]); close(errPipe[1]);
        for (const std::string &e : opt.env) {
            size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        // Done before execv, so a relative argv[0] is looked up from the new folder. The child
        // exits with 126 when the folder cannot be entered and 127 when the program cannot be
        // started.
        if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0)
            _exit(126);
        std::vector<char *> av;
        for (const std::string &a : opt.argv)
            av.push_back(const_cast<char *>(a.c_str()));
        av.push_back(nullptr);
        execv(av[0], av.data());
        _exit(127);
    }

    // While the parent held these write ends, its reads would never meet the end of the output and
    // the loop would run into the timeout.
    close(outPipe[1]);
    close(errPipe[1]);
    if (opt.usePty) {
        close(slave);
        SetNonBlock(master);
    } else {
        close(inPipe[0]);
        /* Small inputs fit the pipe; the program may exit before reading. */
        signal(SIGPIPE, SIG_IGN);
        if (!opt.stdinText.empty() &&
            write(inPipe[1], opt.stdinText.data(), opt.stdinText.size()) < 0) {
        }
        close(inPipe[1]);
    }
    SetNonBlock(outPipe[0]);
    SetNonBlock(errPipe[0]);

    // True only when no key is to be sent. With keyAfter set but no pty it stays false, which does
    // no harm because sending also needs an open master.
    bool keySent = opt.keyAfter.empty() && !opt.usePty;
    if (opt.usePty && opt.keyAfter.empty()) {
        if (write(master, opt.key.data(), opt.key.size()) < 0) {
        }
        keySent = true;
    }
    // Counted in whole seconds and compared with >, so a limit of 60 ends the run after 60 to 61
    // seconds, plus up to one poll interval.
    time_t deadline = time(nullptr) + opt.timeoutSeconds;
    bool outOpen = true, errOpen = true;
    char buf[65536];
    while (outOpen || errOpen) {
        struct pollfd pfd[3];
        int n = 0;
        // Closed descriptors get no slot, so positions shift: with stdout closed, stderr is 0 and
        // the terminal 1. An index of -1 makes drain skip the stream.
        int iOut = -1, iErr = -1, iPty = -1;
        if (outOpen) { pfd[n] = {outPipe[0], POLLIN, 0}; iOut = n++; }
        if (errOpen) { pfd[n] = {errPipe[0], POLLIN, 0}; iErr = n++; }
        if (master >= 0) { pfd[n] = {master, POLLIN, 0}; iPty = n++; }
        // Wakes at least every 200 ms, so the deadline is also checked while the program prints
        // nothing.
        int r = poll(pfd, n, 200);
        if (r < 0 && errno != EINTR)
            break;
        // Reads one piece per round. A hang-up alone does not close the stream: remaining data is
        // read first, and only an end of file or a real error clears the flag.
        auto drain = [&](int idx, int fd, std::string &into, bool *open) {
            if (idx < 0 || !(pfd[idx].revents & (POLLIN | POLLHUP | POLLERR)))
                return;
            ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0)
                into.append(buf, (size_t)got);
            else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                if (open)
                    *open = false;
            }
        };
        if (r > 0) {
            drain(iOut, outPipe[0], res.out, &outOpen);
            drain(iErr, errPipe[0], res.err, &errOpen);
            bool ptyOpen = true;
            drain(iPty, master, res.ptyOut, &ptyOpen);
            if (!ptyOpen) {
                // Losing the terminal does not end the loop, which depends on the two outputs
                // alone. The -1 keeps the descriptor from being polled or closed again.
                close(master);
                master = -1;
            }
        }
        // Searches everything printed so far, not just the last piece, so a prompt split over two
        // reads is still found.
        if (!keySent && master >= 0 && res.out.find(opt.keyAfter) != std::string::npos) {
            if (write(master, opt.key.data(), opt.key.size()) < 0) {
            }
            keySent = true;
        }
        if (time(nullptr) > deadline) {
            res.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
    }
    int status = 0;
    // Also reaps a child killed at the deadline, for which timedOut and termSignal are then both
    // set.
    waitpid(pid, &status, 0);
    if (master >= 0) {
        ssize_t got;
        // Picks up what the terminal still holds. The master does not block, so the loop ends even
        // if some process keeps the other side open.
        while ((got = read(master, buf, sizeof buf)) > 0)
            res.ptyOut.append(buf, (size_t)got);
        close(master);
    }
    close(outPipe[0]);
    close(errPipe[0]);
    if (WIFEXITED(status))
        res.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        res.termSignal = WTERMSIG(status);
    return res;
}

std::string MaskTimes(const std::string &text)
{
    static const std::regex reName("\\d{8}-\\d{6}");
    static const std::regex reDate("\\d{4}/\\d{2}/\\d{2}, \\d{2}:\\d{2}:\\d{2}");
    // The spaces on both sides are part of the match, and the replacement puts them back.
    static const std::regex reLog(" \\d{2} [A-Z][a-z]{2} \\d{2}:\\d{2}:\\d{2} ");
    std::string s = std::regex_replace(text, reName, "YYYYMMDD-HHMMSS");
    s = std::regex_replace(s, reDate, "YYYY/MM/DD, HH:MM:SS");
    return std::regex_replace(s, reLog, " DD Mon HH:MM:SS ");
}

}  // namespace karvex_test

/*
 * The key read: in a pseudo-terminal (no echo, one key however many bytes it
 * sends, the terminal's settings back afterwards and after Ctrl-C) and with
 * standard input that is no terminal.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

/* The probe on a pseudo-terminal of our own: the test keeps the slave side
 * open, so it can read the terminal's settings after the probe has ended. */
class PtyProbe {
public:
    explicit PtyProbe(int cKeys)
    {
        if (openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        tcgetattr(m_slave, &m_tioBefore);
        int afd[2];
        if (pipe(afd) != 0)
            throw std::runtime_error("pipe");
        std::string sProbe = karvex_test::BinPath("kbd_probe");
        std::string sCount = std::to_string(cKeys);
        m_pid = fork();
        if (m_pid == 0) {
            setsid();
            ioctl(m_slave, TIOCSCTTY, 0);
            dup2(m_slave, 0);
            dup2(afd[1], 1);
            dup2(afd[1], 2);
            close(m_master);
            close(m_slave);
            close(afd[0]);
            close(afd[1]);
            execl(sProbe.c_str(), sProbe.c_str(), sCount.c_str(), (char *)nullptr);
            _exit(127);
        }
        close(afd[1]);
        m_out = afd[0];
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }

    ~PtyProbe()
    {
        if (m_pid > 0 && !m_fReaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_master);
        close(m_slave);
        close(m_out);
    }

    /* Waits for READY and for the probe to have switched the terminal, so
     * that what is typed next meets the key read's settings. */
    bool WaitUntilReading()
    {
        if (!ReadUntil("READY\n"))
            return false;
        for (int i = 0; i < 1000; i++) {
            struct termios tio;
            if (tcgetattr(m_slave, &tio) == 0 && (tio.c_lflag & ICANON) == 0)
                return true;
            usleep(10000);
        }
        return false;
    }

    void Type(const std::string &keys)
    {
        ASSERT_EQ(write(m_master, keys.data(), keys.size()), (ssize_t)keys.size());
    }

    /* Output until the probe ends, then its wait status. */
    int Finish()
    {
        ReadUntil("");
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_fReaped = true;
        return status;
    }

    std::string Out() const { return m_sOut; }

    /* What the terminal showed: the echo, if any. */
    std::string Shown()
    {
        std::string s;
        char buf[256];
        ssize_t cb;
        while ((cb = read(m_master, buf, sizeof buf)) > 0)
            s.append(buf, (size_t)cb);
        return s;
    }

    /* True when the terminal is as it was before the probe ran. */
    void ExpectSettingsRestored()
    {
        struct termios tio;
        ASSERT_EQ(tcgetattr(m_slave, &tio), 0);
        EXPECT_EQ(tio.c_lflag, m_tioBefore.c_lflag);
        EXPECT_EQ(tio.c_iflag, m_tioBefore.c_iflag);
        EXPECT_EQ(tio.c_oflag, m_tioBefore.c_oflag);
        EXPECT_EQ(tio.c_cc[VMIN], m_tioBefore.c_cc[VMIN]);
        EXPECT_EQ(tio.c_cc[VTIME], m_tioBefore.c_cc[VTIME]);
        EXPECT_NE(tio.c_lflag & ICANON, 0u);
        EXPECT_NE(tio.c_lflag & ECHO, 0u);
    }

private:
    /* Reads the probe's output until it holds sUntil ("" = until the end). */
    bool ReadUntil(const std::string &sUntil)
    {
        time_t tDeadline = time(nullptr) + 20;
        while (sUntil.empty() || m_sOut.find(sUntil) == std::string::npos) {
            struct pollfd pfd = {m_out, POLLIN, 0};
            int n = poll(&pfd, 1, 200);
            if (n > 0) {
                char buf[256];
                ssize_t cb = read(m_out, buf, sizeof buf);
                if (cb <= 0)
                    return sUntil.empty();
                m_sOut.append(buf, (size_t)cb);
            }
            if (time(nullptr) > tDeadline)
                return false;
        }
        return true;
    }

    int m_master = -1, m_slave = -1, m_out = -1;
    pid_t m_pid = -1;
    bool m_fReaped = false;
    struct termios m_tioBefore;
    std::string m_sOut;
};

/* Keys as a terminal sends them; each row types its bytes in one write and
 * reads as many keys as the row lists. */
TEST(KbdCharIn, OneKeyPerReadWithoutEcho)
{
    const struct {
        const char *pszWhat;
        std::string typed;
        std::string expected;   /* the probe's lines */
    } rows[] = {
        {"a letter", "q", "71 rc=0\n"},
        {"an arrow key, then a letter", "\x1b[Ax", "1b rc=0\n78 rc=0\n"},
        {"ctrl+right (CSI with parameters)", "\x1b[1;5Cw", "1b rc=0\n77 rc=0\n"},
        {"F1 as SS3", "\x1bOPy", "1b rc=0\n79 rc=0\n"},
        {"F1 on the console", "\x1b[[Az", "1b rc=0\n7a rc=0\n"},
        {"alt+key", "\x1b" "bc", "1b rc=0\n63 rc=0\n"},
        {"a Cyrillic letter in UTF-8", "\xd0\xb6k", "d0 rc=0\n6b rc=0\n"},
        {"Escape alone", "\x1b", "1b rc=0\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        int cKeys = (int)std::count(row.expected.begin(), row.expected.end(), '\n');
        PtyProbe probe(cKeys);
        ASSERT_TRUE(probe.WaitUntilReading()) << probe.Out();
        probe.Type(row.typed);
        int status = probe.Finish();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(probe.Out(), "READY\n" + row.expected);
        EXPECT_EQ(probe.Shown(), "") << "echoed";
        probe.ExpectSettingsRestored();
    }
}

/* Ctrl-C ends the probe by SIGINT's default action, and the terminal is
 * back in canonical mode with echo. */
TEST(KbdCharIn, CtrlCRestoresTheTerminal)
{
    PtyProbe probe(1);
    ASSERT_TRUE(probe.WaitUntilReading()) << probe.Out();
    probe.Type("\x03");
    int status = probe.Finish();
    ASSERT_TRUE(WIFSIGNALED(status)) << probe.Out();
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(probe.Out(), "READY\n");
    probe.ExpectSettingsRestored();
}

/* Without a terminal one byte is read per key, and the end of input returns
 * at once with chChar 0. */
TEST(KbdCharIn, StandardInputThatIsNoTerminal)
{
    const struct {
        const char *pszWhat;
        std::string input;
        int cKeys;
        std::string expected;
    } rows[] = {
        {"bytes, one at a time", "\x1b[A", 3, "1b rc=0\n5b rc=0\n41 rc=0\n"},
        {"end of input", "", 2, "00 rc=0\n00 rc=0\n"},
        {"one byte, then the end", "y", 2, "79 rc=0\n00 rc=0\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        karvex_test::RunOptions opt;
        opt.argv = {karvex_test::BinPath("kbd_probe"), std::to_string(row.cKeys)};
        opt.stdinText = row.input;
        opt.timeoutSeconds = 20;
        karvex_test::RunResult res = karvex_test::Run(opt);
        EXPECT_FALSE(res.timedOut);
        EXPECT_EQ(res.exitStatus, 0);
        EXPECT_EQ(res.out, "READY\n" + row.expected);
    }
}

}  // namespace

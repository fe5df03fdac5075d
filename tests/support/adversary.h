/*
 * adversary.h - the other process of a race test: it repeats one step,
 * as fast as it can, until the test is done with it.
 *
 * A process of its own rather than a thread: the programs under test are
 * started by fork, and a child forked while another thread of the test
 * holds a lock (the sanitizers' allocator) could wait for it for ever.
 */
#ifndef KARVEX_TEST_ADVERSARY_H
#define KARVEX_TEST_ADVERSARY_H

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace karvex_test {

/* fnStep(0), fnStep(1), ... in a child that dies with the test, until
 * Stop (or the end of the object) kills and reaps it; the count is only a
 * bound, far beyond any test's need. */
class Adversary {
public:
    explicit Adversary(const std::function<void(unsigned long)> &fnStep)
    {
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (unsigned long i = 0; i < 100000000; i++)
                fnStep(i);
            _exit(0);
        }
        EXPECT_GT(m_pid, 0) << "fork";
    }
    ~Adversary() { Stop(); }
    Adversary(const Adversary &) = delete;
    Adversary &operator=(const Adversary &) = delete;

    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

/* sLink made a link to sTarget in one step: the link is made as sNew
 * beside it and renamed over it, so that sLink is never missing. */
inline void TurnLink(const std::string &sNew, const std::string &sTarget, const std::string &sLink)
{
    if (symlink(sTarget.c_str(), sNew.c_str()) == 0)
        rename(sNew.c_str(), sLink.c_str());
}

/* Turns the link sLink through the targets in turn until it goes; the
 * name it makes the links under, sLink ".new", goes with it. */
class LinkTurner {
public:
    LinkTurner(const std::string &sLink, const std::vector<std::string> &targets)
        : m_sNew(sLink + ".new"),
          m_adversary([sNew = m_sNew, sLink, targets](unsigned long i) {
              TurnLink(sNew, targets[i % targets.size()], sLink);
          })
    {
    }
    ~LinkTurner()
    {
        m_adversary.Stop();
        unlink(m_sNew.c_str());
    }

private:
    std::string m_sNew;
    Adversary m_adversary;
};

}  // namespace karvex_test

#endif /* KARVEX_TEST_ADVERSARY_H */

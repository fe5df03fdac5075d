/*
 * Captures what the code under test writes to a file descriptor (1 or 2) of
 * this process, byte for byte: the descriptor is pointed at a temporary
 * file while the object lives, and Take() returns the bytes so far.
 */
#ifndef KARVEX_TESTS_COMMON_CAPTURE_H
#define KARVEX_TESTS_COMMON_CAPTURE_H

#include <stdio.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

class FdCapture {
public:
    explicit FdCapture(int fd) : m_fd(fd)
    {
        fflush(stdout);
        fflush(stderr);
        m_pfTemp = tmpfile();
        m_fdSaved = dup(fd);
        if (m_pfTemp == nullptr || m_fdSaved < 0 || dup2(fileno(m_pfTemp), fd) < 0)
            throw std::runtime_error("cannot capture a descriptor");
    }
    ~FdCapture()
    {
        Restore();
        if (m_pfTemp)
            fclose(m_pfTemp);
    }
    FdCapture(const FdCapture &) = delete;
    FdCapture &operator=(const FdCapture &) = delete;

    /* Ends the capture and returns everything written. */
    std::string Take()
    {
        Restore();
        std::string s;
        char buf[4096];
        ssize_t cb;
        lseek(fileno(m_pfTemp), 0, SEEK_SET);
        while ((cb = read(fileno(m_pfTemp), buf, sizeof buf)) > 0)
            s.append(buf, (size_t)cb);
        return s;
    }

private:
    void Restore()
    {
        if (m_fdSaved < 0)
            return;
        fflush(stdout);
        fflush(stderr);
        dup2(m_fdSaved, m_fd);
        close(m_fdSaved);
        m_fdSaved = -1;
    }

    int m_fd;
    int m_fdSaved = -1;
    FILE *m_pfTemp = nullptr;
};

#endif

/*
 * window_xsupport.h - what the window tests need of a real X server: a
 * private Xvfb for each test (its display chosen with -displayfd, so tests
 * in parallel never share one), programs run in the background with their
 * output kept, and Xlib helpers to find windows, read their pixels and
 * properties, and put a window of known colours on the screen.
 */
#ifndef KARVEX_TESTS_WINDOW_XSUPPORT_H
#define KARVEX_TESTS_WINDOW_XSUPPORT_H

#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace karvex_test {

/* An Xvfb of 1024 by 768 pixels, 24 bits, black root, on a display of its own. */
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool Ok() const { return m_dpy != nullptr; }
    const std::string &Name() const { return m_name; }     /* ":N" */
    Display *Dpy() const { return m_dpy; }

private:
    pid_t m_pid = -1;
    std::string m_name;
    Display *m_dpy = nullptr;
};

/* A program running in the background; its output goes to files. */
class BackgroundRun {
public:
    BackgroundRun(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                  const std::string &cwd = "");
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun &) = delete;
    BackgroundRun &operator=(const BackgroundRun &) = delete;

    bool Running();
    /* The exit status, -1 when it did not end in time (or ended by a signal). */
    int Wait(int timeoutMs);
    std::string Out() const;
    std::string Err() const;

private:
    pid_t m_pid = -1;
    int m_status = -1;
    bool m_ended = false;
    std::string m_dir;
};

/* Runs a tool (xdotool, xwininfo, pmpost, ...) on the display; its status.
 * *pOut, when given, gets its standard output. */
int RunOnDisplay(const std::string &display, const std::vector<std::string> &argv,
                 std::string *pOut = nullptr, int timeoutMs = 20000);

bool WaitUntil(const std::function<bool()> &cond, int timeoutMs);

/* The first window (depth first) whose WM_NAME is name; 0 after the timeout. */
Window FindWindowByName(Display *dpy, const std::string &name, int timeoutMs = 10000);
/* A window's children, bottom first. */
std::vector<Window> Children(Display *dpy, Window w);

struct WinGeometry {
    int x = 0, y = 0;           /* the upper-left corner on the screen */
    int cx = 0, cy = 0;
    bool viewable = false;
};
WinGeometry Geometry(Display *dpy, Window w);

/* A text property (UTF8_STRING or STRING) and a 32-bit property as longs. */
std::string TextProperty(Display *dpy, Window w, const char *atom);
std::vector<long> CardinalProperty(Display *dpy, Window w, const char *atom, const char *type);

/* The window's pixels as 0xRRGGBB, row by row from the top; empty on failure. */
std::vector<unsigned> ReadPixels(Display *dpy, Window w, int *pcx, int *pcy);

/* A borderless, unmanaged window at (x, y) on the screen showing the pixels
 * (0xRRGGBB, rows from the top); it stays until the display closes. */
Window ShowPattern(Display *dpy, int x, int y, int cx, int cy, const std::vector<unsigned> &px);

/* Sends WM_PROTOCOLS / WM_DELETE_WINDOW, as a window manager's Close does. */
void SendDeleteWindow(Display *dpy, Window w);

/* Saves pixels (0xRRGGBB, rows from the top) as a PNG file. */
bool SavePng(const std::string &path, const std::vector<unsigned> &px, int cx, int cy);

}  // namespace karvex_test

#endif

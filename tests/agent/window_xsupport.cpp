/*
 * Starts and stops the processes a window test needs and talks to X through Xlib. XServer forks
 * Xvfb, learns its display number over a pipe and opens the one connection that the window helpers
 * take as their Display argument. BackgroundRun and RunOnDisplay fork too, and share ApplyEnv,
 * Exec and WaitPid, the first keeping output in files, the second in a string. WaitUntil is the
 * polling loop under the window search and the pattern drawing. An X error is swallowed once
 * XServer has connected, so the helpers report failure through empty or zero results.
 */
#include "window_xsupport.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace karvex_test {

namespace {

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Xlib's default handler ends the process on an error. A window may vanish between being listed
// and being queried, and with this handler such a call just reports failure. Xlib ignores the
// value returned.
int IgnoreXError(Display *, XErrorEvent *)
{
    return 0;
}

/* Child side of a fork: the environment given ("NAME=value" set, "NAME"
 * removed) on top of the test's own. */
void ApplyEnv(const std::vector<std::string> &env)
{
    for (const std::string &e : env) {
        // Splits at the first '=', so "A=b=c" sets A to "b=c", and "A=" sets A to an empty value
        // instead of removing it.
        size_t eq = e.find('=');
        if (eq == std::string::npos)
            unsetenv(e.c_str());
        else
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
}

[[noreturn]] void Exec(const std::vector<std::string> &argv)
{
    // The pointers borrow argv's strings, which live until the exec replaces the process.
    std::vector<char *> av;
    for (const std::string &a : argv)
        av.push_back(const_cast<char *>(a.c_str()));
    av.push_back(nullptr);
    execvp(av[0], av.data());
    // _exit skips the exit handlers and stdio buffers the child copied from the test; 127 is also
    // the shell's status for a command not found.
    _exit(127);
}

// Polls every 10 ms; a timeout of 0 checks once. -1 means either a timeout or death by a signal,
// and only *pEnded tells them apart. It is left untouched on a timeout, so callers start it as
// false. Once it is true the child is reaped and its pid must not be waited for or signalled
// again.
int WaitPid(pid_t pid, int timeoutMs, bool *pEnded)
{
    long long end = NowMs() + timeoutMs;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            *pEnded = true;
            return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        if (NowMs() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

/* ---- XServer ------------------------------------------------------------ */

XServer::XServer()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // The pipe's write end stays open across the exec, so Xvfb can be told its number.
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
               "-nolisten", "tcp", "-noreset", "-br", (char *)nullptr);
        _exit(127);
    }
    // With the parent's copy closed, the read below sees end of file if Xvfb dies early, instead
    // of waiting out the 20 seconds.
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        return;
    }
    /* Xvfb writes the display's number once it accepts connections. */
    std::string num;
    struct pollfd pfd = {fds[0], POLLIN, 0};
    long long end = NowMs() + 20000;
    while (NowMs() < end && num.find('\n') == std::string::npos) {
        if (poll(&pfd, 1, 200) <= 0)
            continue;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        num.append(buf, (size_t)n);
    }
    close(fds[0]);
    // The newline proves the number is whole: a lone "1" could be the start of "12".
    if (num.empty() || num.find('\n') == std::string::npos)
        return;
    /* Appended rather than ":" + substr(): GCC 12 at -O3 sees a false
     * overlap (-Wrestrict) inside libstdc++ in the latter. */
    m_name.assign(1, ':').append(num, 0, num.find('\n'));
    // If this fails, Ok() is false but the destructor still stops the server.
    m_dpy = XOpenDisplay(m_name.c_str());
    if (m_dpy)
        XSetErrorHandler(IgnoreXError);
}

XServer::~XServer()
{
    if (m_dpy) {
        // The connection closes before the server is stopped; Xlib ends the whole process when it
        // finds its connection broken.
        XCloseDisplay(m_dpy);
        FcFini();       /* what Xft leaves of fontconfig's data */
    }
    // The check matters: kill() with -1 would signal every process the user may signal.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        bool ended = false;
        WaitPid(m_pid, 5000, &ended);
        if (!ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
}

/* ---- BackgroundRun -------------------------------------------------------- */

BackgroundRun::BackgroundRun(const std::vector<std::string> &argv,
                             const std::vector<std::string> &env, const std::string &cwd)
{
    std::string tmpl = (fs::temp_directory_path() / "karvex-run-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // On failure m_pid stays -1, so Running() gives false and Wait() gives -1.
    if (!mkdtemp(buf.data()))
        return;
    m_dir = buf.data();
    m_pid = fork();
    if (m_pid == 0) {
        int out = open((m_dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((m_dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Changes only the child's environment, and comes before Exec so that execvp searches the
        // new PATH.
        ApplyEnv(env);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        Exec(argv);
    }
}

BackgroundRun::~BackgroundRun()
{
    // A child already reaped is not signalled, as its pid may belong to another process by now.
    if (m_pid > 0 && !m_ended) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (!m_dir.empty()) {
        // The error code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
}

bool BackgroundRun::Running()
{
    if (m_pid <= 0 || m_ended)
        return false;
    // A zero timeout makes this a single check. It may reap the child, and the system gives the
    // status only once, so it is stored for a later Wait().
    int st = WaitPid(m_pid, 0, &m_ended);
    if (m_ended)
        m_status = st;
    return !m_ended;
}

int BackgroundRun::Wait(int timeoutMs)
{
    // After a timeout Wait() can be called again; after the end it returns the stored status at
    // once.
    if (m_pid > 0 && !m_ended)
        m_status = WaitPid(m_pid, timeoutMs, &m_ended);
    return m_ended ? m_status : -1;
}

// May be called while the program runs, and then gives what has been written so far.
std::string BackgroundRun::Out() const
{
    return Slurp(m_dir + "/out");
}

std::string BackgroundRun::Err() const
{
    return Slurp(m_dir + "/err");
}

/* ---- Tools and waiting ------------------------------------------------------ */

int RunOnDisplay(const std::string &display, const std::vector<std::string> &argv,
                 std::string *pOut, int timeoutMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        setenv("DISPLAY", display.c_str(), 1);
        Exec(argv);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Reads must not block: an empty pipe has to end the inner loop so that the child and the
    // deadline get checked.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    long long end = NowMs() + timeoutMs;
    bool ended = false;
    int status = -1;
    // Draining alternates with 10 ms waits, because a tool that fills the pipe would block in its
    // write and never exit.
    while (!ended && NowMs() < end) {
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            out.append(buf, (size_t)n);
        status = WaitPid(pid, 10, &ended);
    }
    // Picks up what was written between the last drain and the exit.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(fds[0]);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Output gathered before a timeout is handed over as well.
    if (pOut)
        *pOut = out;
    return ended ? status : -1;
}

bool WaitUntil(const std::function<bool()> &cond, int timeoutMs)
{
    long long end = NowMs() + timeoutMs;
    for (;;) {
        // Tested before the deadline, so the condition runs at least once, even with a timeout of
        // 0, and once more after the last sleep.
        if (cond())
            return true;
        if (NowMs() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

/* ---- Windows ---------------------------------------------------------------- */

std::vector<Window> Children(Display *dpy, Window w)
{
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    std::vector<Window> out;
    // With no children the list comes back null with a count of 0; a failed query also gives an
    // empty result.
    if (XQueryTree(dpy, w, &root, &parent, &kids, &n)) {
        out.assign(kids, kids + n);
        if (kids)
            XFree(kids);
    }
    return out;
}

// Checks w itself before its children. A window destroyed during the search simply has no name and
// no children.
static Window FindByName(Display *dpy, Window w, const std::string &name)
{
    char *got = nullptr;
    if (XFetchName(dpy, w, &got) && got) {
        bool same = name == got;
        XFree(got);
        if (same)
            return w;
    }
    for (Window c : Children(dpy, w))
        if (Window f = FindByName(dpy, c, name))
            return f;
    return 0;
}

Window FindWindowByName(Display *dpy, const std::string &name, int timeoutMs)
{
    Window found = 0;
    WaitUntil([&] {
        found = FindByName(dpy, DefaultRootWindow(dpy), name);
        // Viewable means that the window and all its ancestors are mapped, which ReadPixels needs
        // too.
        return found != 0 && Geometry(dpy, found).viewable;
    }, timeoutMs);
    return found;
}

WinGeometry Geometry(Display *dpy, Window w)
{
    WinGeometry g;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a))
        return g;
    Window child;
    // The attributes' own x and y are relative to the parent. For a window at (4, 20) in a
    // borderless frame at (100, 80), translating its origin gives (104, 100).
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &g.x, &g.y, &child);
    g.cx = a.width;
    g.cy = a.height;
    g.viewable = a.map_state == IsViewable;
    return g;
}

std::string TextProperty(Display *dpy, Window w, const char *atom)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    std::string out;
    // The length counts 32-bit units, so at most 16384 bytes are read. A missing property succeeds
    // with format 0 and leaves the string empty.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, atom, False), 0, 4096, False,
                           AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
        data && format == 8)
        out.assign((const char *)data, n);
    if (data)
        XFree(data);
    return out;
}

std::vector<long> CardinalProperty(Display *dpy, Window w, const char *atom, const char *type)
{
    Atom got;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    std::vector<long> out;
    // Xlib hands over format 32 items as longs, even where a long has 64 bits, hence the cast
    // below. A property of another type yields no items.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, atom, False), 0, 1L << 20, False,
                           XInternAtom(dpy, type, False), &got, &format, &n, &after, &data) ==
            Success && data && format == 32)
        out.assign((long *)data, (long *)data + n);
    if (data)
        XFree(data);
    return out;
}

std::vector<unsigned> ReadPixels(Display *dpy, Window w, int *pcx, int *pcy)
{
    XSync(dpy, False);
    XWindowAttributes a;
    std::vector<unsigned> px;
    if (!XGetWindowAttributes(dpy, w, &a))
        return px;
    // Fails for a window that is not viewable or lies partly off the screen; *pcx and *pcy are
    // then left unset.
    XImage *img = XGetImage(dpy, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!img)
        return px;
    px.resize((size_t)a.width * (size_t)a.height);
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            px[(size_t)y * (size_t)a.width + (size_t)x] = (unsigned)(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    *pcx = a.width;
    *pcy = a.height;
    return px;
}

// px must hold cx * cy values with nothing above the low 24 bits, since the check below compares
// them with masked pixels.
Window ShowPattern(Display *dpy, int x, int y, int cx, int cy, const std::vector<unsigned> &px)
{
    int scr = DefaultScreen(dpy);
    XSetWindowAttributes a{};
    // Keeps a window manager from framing, moving or resizing the window.
    a.override_redirect = True;
    a.background_pixel = 0;
    Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, (unsigned)cx, (unsigned)cy, 0,
                             DefaultDepth(dpy, scr), InputOutput, DefaultVisual(dpy, scr),
                             CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(dpy, w);
    XSync(dpy, False);
    /* Pixels go on as an image; the 24-bit TrueColor visual takes 0xRRGGBB. */
    XImage *img = XCreateImage(dpy, DefaultVisual(dpy, scr), (unsigned)DefaultDepth(dpy, scr),
                               ZPixmap, 0, nullptr, (unsigned)cx, (unsigned)cy, 32, 0);
    // XDestroyImage releases this buffer with free(), so it must come from the malloc family.
    // XCreateImage worked out bytes_per_line from the width and the 32-bit padding.
    img->data = (char *)calloc((size_t)img->bytes_per_line, (size_t)cy);
    for (int yy = 0; yy < cy; yy++)
        for (int xx = 0; xx < cx; xx++)
            XPutPixel(img, xx, yy, px[(size_t)yy * (size_t)cx + (size_t)xx]);
    GC gc = XCreateGC(dpy, w, 0, nullptr);
    /* Nothing repaints the window: draw until the server shows it. */
    WaitUntil([&] {
        XPutImage(dpy, w, gc, img, 0, 0, 0, 0, (unsigned)cx, (unsigned)cy);
        XSync(dpy, False);
        int gx, gy;
        std::vector<unsigned> back = ReadPixels(dpy, w, &gx, &gy);
        // A failed read gives an empty vector, which differs from the pattern and so leads to
        // another draw.
        return back == px;
    }, 5000);
    XFreeGC(dpy, gc);
    XDestroyImage(img);
    return w;
}

void SendDeleteWindow(Display *dpy, Window w)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it selected.
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XSync(dpy, False);
}

bool SavePng(const std::string &path, const std::vector<unsigned> &px, int cx, int cy)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A later libpng error jumps back here with a nonzero value, so creation and writing failures
    // share one cleanup.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)cx, (png_uint_32)cy, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row((size_t)cx * 3);
    for (int y = 0; y < cy; y++) {
        for (int x = 0; x < cx; x++) {
            unsigned v = px[(size_t)y * (size_t)cx + (size_t)x];
            // The casts keep the low 8 bits: 0x123456 becomes the bytes 0x12, 0x34, 0x56.
            row[(size_t)x * 3] = (png_byte)(v >> 16);
            row[(size_t)x * 3 + 1] = (png_byte)(v >> 8);
            row[(size_t)x * 3 + 2] = (png_byte)v;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a full disk may show only here.
    return fclose(f) == 0;
}

}  // namespace karvex_test

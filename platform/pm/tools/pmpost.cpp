/*
 * pmpost - posts a Presentation Manager message to a window of a running
 * program, from outside it, as if the program had called WinPostMsg.
 *
 *   pmpost [-display NAME] (-window XID | -title TITLE) [-client | -id ID]
 *          MESSAGE [MP1 [MP2]]
 *
 * The window is named by its X window id or by its title (the frame's
 * window text); -id picks the descendant with that PM window id, -client
 * the frame's client (FID_CLIENT).  MESSAGE is a number (decimal or 0x...)
 * or one of WM_CLOSE, WM_COMMAND, WM_QUIT, WM_USER, WM_USER+N; the two
 * parameters are 32-bit numbers, 0 when left out.  The receiving program
 * takes the application's messages (WM_USER and above) and the system
 * messages that carry plain values.
 *
 * Exit status: 0 when the message was sent, 1 when the display or the
 * window cannot be found, 2 for a wrong command line.
 *
 *   pmpost -title "OS/2 Karvex: Agent" -client WM_USER+1
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <string>

#include "x11_post.h"

namespace {

constexpr unsigned long kFidClient = 0x8008;
constexpr unsigned long kWmUser = 0x1000;

unsigned long g_cErrors = 0;

/* Counts the server's errors: a send to a window that is gone is one. */
int OnXError(Display *, XErrorEvent *)
{
    g_cErrors++;
    return 0;
}

/* Prints the usage to stderr; returns the exit status of a wrong command line. */
int Usage()
{
    fprintf(stderr, "usage: pmpost [-display NAME] (-window XID | -title TITLE) [-client | -id ID]\n"
                    "              MESSAGE [MP1 [MP2]]\n"
                    "  MESSAGE: a number, or WM_CLOSE, WM_COMMAND, WM_QUIT, WM_USER, WM_USER+N\n");
    return 2;
}

/* A 32-bit number, signed or not, decimal or 0x...; false for anything else. */
bool ParseNumber(const char *s, unsigned long *pv)
{
    char *end = nullptr;
    if (!*s)
        return false;
    long long v = strtoll(s, &end, 0);
    if (*end || v < -2147483648LL || v > 4294967295LL)
        return false;
    *pv = (unsigned long)(uint32_t)v;
    return true;
}

/* A message number or one of the names of the usage. */
bool ParseMessage(const char *s, unsigned long *pmsg)
{
    static const struct {
        const char *name;
        unsigned long msg;
    } names[] = {{"WM_CLOSE", 0x0029}, {"WM_COMMAND", 0x0020}, {"WM_QUIT", 0x002A}};
    for (auto &n : names)
        if (strcmp(s, n.name) == 0) {
            *pmsg = n.msg;
            return true;
        }
    if (strncmp(s, "WM_USER", 7) == 0) {
        unsigned long add = 0;
        if (s[7] && (s[7] != '+' || !ParseNumber(s + 8, &add)))
            return false;
        *pmsg = kWmUser + add;
        return true;
    }
    return ParseNumber(s, pmsg);
}

/* The window's title: _NET_WM_NAME in UTF-8, else WM_NAME, else "". */
std::string TitleOf(Display *dpy, Window w, Atom atomNetName, Atom atomUtf8)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy, w, atomNetName, 0, 1024, False, atomUtf8, &type, &format, &n,
                           &after, &data) == Success && data && type == atomUtf8) {
        title.assign((const char *)data, n);
        XFree(data);
        return title;
    }
    if (data)
        XFree(data);
    char *name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

/* The PM window id the layer put on the window; false when it has none. */
bool IdOf(Display *dpy, Window w, Atom atomId, unsigned long *pid)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    bool ok = XGetWindowProperty(dpy, w, atomId, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                                 &after, &data) == Success && data && n == 1 && format == 32;
    if (ok)
        *pid = *(unsigned long *)data & 0xFFFFFFFFUL;
    if (data)
        XFree(data);
    return ok;
}

/* Breadth first from start, so that the nearest match wins; a test of 0
 * for start itself is skipped when fSkipStart. */
template <typename Test>
Window Search(Display *dpy, Window start, bool fSkipStart, Test test)
{
    std::deque<Window> todo{start};
    while (!todo.empty()) {
        Window w = todo.front();
        todo.pop_front();
        if (!(fSkipStart && w == start) && test(w))
            return w;
        Window rootRet, parentRet, *kids = nullptr;
        unsigned int n = 0;
        if (XQueryTree(dpy, w, &rootRet, &parentRet, &kids, &n)) {
            for (unsigned int i = 0; i < n; i++)
                todo.push_back(kids[i]);
            if (kids)
                XFree(kids);
        }
    }
    return 0;
}

/* The command line, parsed. */
struct PostArgs {
    const char *pszDisplay = nullptr;   /* NULL: $DISPLAY */
    const char *pszTitle = nullptr;     /* the frame's title, or NULL with fXid */
    unsigned long xid = 0;
    bool fXid = false;
    unsigned long id = 0;               /* the descendant's PM window id, with fId */
    bool fId = false;
    unsigned long msg = 0;
    unsigned long mp[2] = {0, 0};
};

/*
 * ParseArgs - fills *pa from the command line; false when it is wrong (one
 * of -window and -title, a MESSAGE, at most two parameters, every number
 * valid).
 */
bool ParseArgs(int argc, char **argv, PostArgs *pa)
{
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        std::string opt = argv[i];
        if (opt == "-client") {
            pa->fId = true;
            pa->id = kFidClient;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char *val = argv[++i];
        if (opt == "-display")
            pa->pszDisplay = val;
        else if (opt == "-title")
            pa->pszTitle = val;
        else if (opt == "-window") {
            if (!ParseNumber(val, &pa->xid))
                return false;
            pa->fXid = true;
        } else if (opt == "-id") {
            if (!ParseNumber(val, &pa->id))
                return false;
            pa->fId = true;
        } else
            return false;
    }
    int cArgs = argc - i;
    if ((pa->fXid == (pa->pszTitle != nullptr)) || cArgs < 1 || cArgs > 3 ||
        !ParseMessage(argv[i], &pa->msg))
        return false;
    for (int k = 1; k < cArgs; k++)
        if (!ParseNumber(argv[i + k], &pa->mp[k - 1]))
            return false;
    return true;
}

/*
 * FindTarget - the X window the message goes to: the one named by id or
 * title, then, with -id or -client, its nearest descendant of that PM id;
 * 0 when there is none.
 */
Window FindTarget(Display *dpy, const PostArgs &a)
{
    Atom atomNetName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom atomUtf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom atomId = XInternAtom(dpy, PMX11_WINDOW_ID_ATOM, False);
    Window target = (Window)a.xid;
    if (a.pszTitle)
        target = Search(dpy, DefaultRootWindow(dpy), true, [&](Window w) {
            return TitleOf(dpy, w, atomNetName, atomUtf8) == a.pszTitle;
        });
    if (target && a.fId)
        target = Search(dpy, target, true, [&](Window w) {
            unsigned long got;
            return IdOf(dpy, w, atomId, &got) && got == a.id;
        });
    return target;
}

/*
 * PostTo - sends the message to target; false when the server refused it
 * (the window does not exist).
 */
bool PostTo(Display *dpy, Window target, const PostArgs &a)
{
    XEvent ev;
    PmX11Post post{(uint32_t)a.msg, (uint32_t)a.mp[0], (uint32_t)a.mp[1]};
    PmX11EncodePost(dpy, target, post, &ev);
    unsigned long cBefore = g_cErrors;
    XSendEvent(dpy, target, False, NoEventMask, &ev);
    XSync(dpy, False);
    return g_cErrors == cBefore;
}

}  // namespace

int main(int argc, char **argv)
{
    PostArgs a;
    if (!ParseArgs(argc, argv, &a))
        return Usage();

    Display *dpy = XOpenDisplay(a.pszDisplay);
    if (!dpy) {
        fprintf(stderr, "pmpost: cannot open the display \"%s\"\n",
                a.pszDisplay ? a.pszDisplay : (getenv("DISPLAY") ? getenv("DISPLAY") : ""));
        return 1;
    }
    XSetErrorHandler(OnXError);
    Window target = FindTarget(dpy, a);
    if (!target) {
        fprintf(stderr, "pmpost: no such window\n");
        XCloseDisplay(dpy);
        return 1;
    }
    bool fSent = PostTo(dpy, target, a);
    XCloseDisplay(dpy);
    if (!fSent) {
        fprintf(stderr, "pmpost: window 0x%lx does not exist\n", (unsigned long)target);
        return 1;
    }
    return 0;
}

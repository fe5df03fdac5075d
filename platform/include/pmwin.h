/*
 * pmwin.h - Presentation Manager window functions (PMWIN) as the kit uses
 * them: anchor block and message queue, window classes and procedures, the
 * standard frame with its client, dialogs from templates, push buttons,
 * window text and positions, invalidation and painting, focus, system values.
 *
 * Coordinates are PM's: origin at the lower left of the parent (the screen
 * for top-level windows), x to the right, y upwards; a rectangle includes its
 * left and bottom edges and excludes its right and top edges.
 *
 * Handles and message parameters: MPARAM and MRESULT are pointer-sized so
 * that a pointer passes through unchanged; the values the kit puts into them
 * are 32-bit, as on OS/2, and the MPFROM / FROMMP macros cut them that way.
 */
#ifndef KARVEX_PMWIN_H
#define KARVEX_PMWIN_H

#include <stdint.h>
#include "os2def.h"

#ifdef __cplusplus
extern "C" {
#endif

#define EXPENTRY

/* ---- Handles -------------------------------------------------------- */
typedef ULONG LHANDLE;
typedef LHANDLE HAB;        /* anchor block */
typedef LHANDLE HMQ;        /* message queue */
typedef LHANDLE HWND;       /* window */
typedef LHANDLE HPS;        /* presentation space */
typedef LHANDLE HMODULE;    /* module: NULLHANDLE is the program itself */
typedef LHANDLE HACCEL;
typedef LHANDLE HPOINTER;
typedef HWND   *PHWND;

#define NULLHANDLE ((LHANDLE)0)

#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT  ((HWND)2)
#define HWND_TOP     ((HWND)3)
#define HWND_BOTTOM  ((HWND)4)

/* ---- Message parameters ------------------------------------------- */
typedef void *MPARAM;
typedef void *MRESULT;
typedef MPARAM *PMPARAM;

typedef MRESULT (EXPENTRY *PFNWP)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

#define PM_U32_(v)            ((ULONG)(uintptr_t)(v))
#define MPVOID                ((MPARAM)0)
#define MPFROMP(p)            ((MPARAM)(p))
#define MPFROMHWND(h)         ((MPARAM)(uintptr_t)(ULONG)(h))
#define MPFROMLONG(l)         ((MPARAM)(uintptr_t)(ULONG)(l))
#define MPFROMSHORT(s)        ((MPARAM)(uintptr_t)(ULONG)(USHORT)(s))
#define MPFROM2SHORT(s1, s2)  ((MPARAM)(uintptr_t)((ULONG)(USHORT)(s1) | ((ULONG)(USHORT)(s2) << 16)))
#define MPFROMCHAR(c)         ((MPARAM)(uintptr_t)(ULONG)(UCHAR)(c))

#define PVOIDFROMMP(mp)       ((PVOID)(mp))
#define HWNDFROMMP(mp)        ((HWND)PM_U32_(mp))
#define LONGFROMMP(mp)        ((LONG)PM_U32_(mp))
#define ULONGFROMMP(mp)       PM_U32_(mp)
#define SHORT1FROMMP(mp)      ((USHORT)PM_U32_(mp))
#define SHORT2FROMMP(mp)      ((USHORT)(PM_U32_(mp) >> 16))
#define CHAR1FROMMP(mp)       ((UCHAR)PM_U32_(mp))
#define CHAR2FROMMP(mp)       ((UCHAR)(PM_U32_(mp) >> 8))
#define CHAR3FROMMP(mp)       ((UCHAR)(PM_U32_(mp) >> 16))
#define CHAR4FROMMP(mp)       ((UCHAR)(PM_U32_(mp) >> 24))

#define MRFROMP(p)            ((MRESULT)(p))
#define MRFROMLONG(l)         ((MRESULT)(uintptr_t)(ULONG)(l))
#define MRFROMSHORT(s)        ((MRESULT)(uintptr_t)(ULONG)(USHORT)(s))
#define MRFROM2SHORT(s1, s2)  ((MRESULT)(uintptr_t)((ULONG)(USHORT)(s1) | ((ULONG)(USHORT)(s2) << 16)))
#define LONGFROMMR(mr)        ((LONG)PM_U32_(mr))
#define SHORT1FROMMR(mr)      ((USHORT)PM_U32_(mr))
#define SHORT2FROMMR(mr)      ((USHORT)(PM_U32_(mr) >> 16))

/* ---- Points, rectangles, positions, messages --------------------- */
typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL, *PPOINTL;

typedef struct _RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
} RECTL, *PRECTL;

typedef struct _SWP {
    ULONG fl;
    LONG  cy;
    LONG  cx;
    LONG  y;
    LONG  x;
    HWND  hwndInsertBehind;
    HWND  hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
} SWP, *PSWP;

typedef struct _QMSG {
    HWND   hwnd;
    ULONG  msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG  time;
    POINTL ptl;
    ULONG  reserved;
} QMSG, *PQMSG;

/* ---- Messages ------------------------------------------------------ */
#define WM_NULL             0x0000
#define WM_CREATE           0x0001
#define WM_DESTROY          0x0002
#define WM_ENABLE           0x0004
#define WM_SHOW             0x0005
#define WM_MOVE             0x0006
#define WM_SIZE             0x0007
#define WM_ACTIVATE         0x000D
#define WM_SETFOCUS         0x000F
#define WM_COMMAND          0x0020
#define WM_SYSCOMMAND       0x0021
#define WM_HELP             0x0022
#define WM_PAINT            0x0023
#define WM_TIMER            0x0024
#define WM_CLOSE            0x0029
#define WM_QUIT             0x002A
#define WM_CONTROL          0x0030
#define WM_INITDLG          0x003B
#define WM_ERASEBACKGROUND  0x004F
#define WM_MOUSEMOVE        0x0070
#define WM_BUTTON1DOWN      0x0071
#define WM_BUTTON1UP        0x0072
#define WM_BUTTON1DBLCLK    0x0073
#define WM_BUTTON2DOWN      0x0074
#define WM_BUTTON2UP        0x0075
#define WM_BUTTON2DBLCLK    0x0076
#define WM_BUTTON3DOWN      0x0077
#define WM_BUTTON3UP        0x0078
#define WM_BUTTON3DBLCLK    0x0079
#define WM_CHAR             0x007A
#define WM_USER             0x1000

/* Push button messages. */
#define BM_CLICK            0x0120
#define BM_QUERYHILITE      0x0124
#define BM_SETHILITE        0x0125

/* ---- WM_COMMAND sources (low word of mp2) ---------------------------- */
#define CMDSRC_OTHER        0
#define CMDSRC_PUSHBUTTON   1
#define CMDSRC_MENU         2
#define CMDSRC_ACCELERATOR  3

/* WM_SYSCOMMAND commands. */
#define SC_SIZE             0x8000
#define SC_MOVE             0x8001
#define SC_MINIMIZE         0x8002
#define SC_MAXIMIZE         0x8003
#define SC_CLOSE            0x8004
#define SC_RESTORE          0x8008

/* Standard dialog commands. */
#define DID_OK              1
#define DID_CANCEL          2
#define DID_ERROR           0xFFFF

/* ---- WM_CHAR: flags (low word of mp1), virtual keys (high word of mp2) */
#define KC_NONE             0x0000
#define KC_CHAR             0x0001
#define KC_VIRTUALKEY       0x0002
#define KC_SCANCODE         0x0004
#define KC_SHIFT            0x0008
#define KC_CTRL             0x0010
#define KC_ALT              0x0020
#define KC_KEYUP            0x0040
#define KC_PREVDOWN         0x0080
#define KC_LONEKEY          0x0100

#define VK_BUTTON1          0x01
#define VK_BUTTON2          0x02
#define VK_BUTTON3          0x03
#define VK_BREAK            0x04
#define VK_BACKSPACE        0x05
#define VK_TAB              0x06
#define VK_BACKTAB          0x07
#define VK_NEWLINE          0x08
#define VK_SHIFT            0x09
#define VK_CTRL             0x0A
#define VK_ALT              0x0B
#define VK_ALTGRAF          0x0C
#define VK_PAUSE            0x0D
#define VK_CAPSLOCK         0x0E
#define VK_ESC              0x0F
#define VK_SPACE            0x10
#define VK_PAGEUP           0x11
#define VK_PAGEDOWN         0x12
#define VK_END              0x13
#define VK_HOME             0x14
#define VK_LEFT             0x15
#define VK_UP               0x16
#define VK_RIGHT            0x17
#define VK_DOWN             0x18
#define VK_PRINTSCRN        0x19
#define VK_INSERT           0x1A
#define VK_DELETE           0x1B
#define VK_SCRLLOCK         0x1C
#define VK_NUMLOCK          0x1D
#define VK_ENTER            0x1E
#define VK_SYSRQ            0x1F
#define VK_F1               0x20
#define VK_F2               0x21
#define VK_F3               0x22
#define VK_F4               0x23
#define VK_F5               0x24
#define VK_F6               0x25
#define VK_F7               0x26
#define VK_F8               0x27
#define VK_F9               0x28
#define VK_F10              0x29
#define VK_F11              0x2A
#define VK_F12              0x2B

/* ---- Accelerators ---------------------------------------------------- */
#define AF_CHAR             0x0001
#define AF_VIRTUALKEY       0x0002
#define AF_SCANCODE         0x0004
#define AF_SHIFT            0x0008
#define AF_CONTROL          0x0010
#define AF_ALT              0x0020
#define AF_LONEKEY          0x0040
#define AF_SYSCOMMAND       0x0100
#define AF_HELP             0x0200

typedef struct _ACCEL {
    USHORT fs;              /* AF_ flags */
    USHORT key;             /* the character, virtual key or scan code */
    USHORT cmd;             /* the command sent */
} ACCEL, *PACCEL;

/* ---- Window styles --------------------------------------------------- */
#define WS_VISIBLE          0x80000000UL
#define WS_DISABLED         0x40000000UL
#define WS_CLIPCHILDREN     0x20000000UL
#define WS_CLIPSIBLINGS     0x10000000UL
#define WS_PARENTCLIP       0x08000000UL
#define WS_SAVEBITS         0x04000000UL
#define WS_SYNCPAINT        0x02000000UL
#define WS_MINIMIZED        0x01000000UL
#define WS_MAXIMIZED        0x00800000UL
#define WS_GROUP            0x00010000UL
#define WS_TABSTOP          0x00020000UL

/* Frame styles. */
#define FS_ICON             0x00000001UL
#define FS_ACCELTABLE       0x00000002UL
#define FS_TASKLIST         0x00000008UL
#define FS_NOBYTEALIGN      0x00000010UL
#define FS_DLGBORDER        0x00000080UL
#define FS_BORDER           0x00000100UL
#define FS_SIZEBORDER       0x00000800UL

/* Button styles. */
#define BS_PUSHBUTTON       0x0000UL
#define BS_DEFAULT          0x0400UL

/* Class styles. */
#define CS_MOVENOTIFY       0x00000001UL
#define CS_SIZEREDRAW       0x00000004UL
#define CS_HITTEST          0x00000008UL
#define CS_PUBLIC           0x00000010UL
#define CS_FRAME            0x00000020UL
#define CS_CLIPCHILDREN     0x20000000UL
#define CS_CLIPSIBLINGS     0x10000000UL
#define CS_SAVEBITS         0x04000000UL

/* Frame creation flags. */
#define FCF_TITLEBAR        0x00000001UL
#define FCF_SYSMENU         0x00000002UL
#define FCF_MENU            0x00000004UL
#define FCF_SIZEBORDER      0x00000008UL
#define FCF_MINBUTTON       0x00000010UL
#define FCF_MAXBUTTON       0x00000020UL
#define FCF_MINMAX          0x00000030UL
#define FCF_VERTSCROLL      0x00000040UL
#define FCF_HORZSCROLL      0x00000080UL
#define FCF_DLGBORDER       0x00000100UL
#define FCF_BORDER          0x00000200UL
#define FCF_SHELLPOSITION   0x00000400UL
#define FCF_TASKLIST        0x00000800UL
#define FCF_NOBYTEALIGN     0x00001000UL
#define FCF_NOMOVEWITHOWNER 0x00002000UL
#define FCF_ICON            0x00004000UL
#define FCF_ACCELTABLE      0x00008000UL

/* Frame control ids. */
#define FID_SYSMENU         0x8002
#define FID_TITLEBAR        0x8003
#define FID_MINMAX          0x8004
#define FID_MENU            0x8005
#define FID_CLIENT          0x8008

/* Preregistered classes, given by number as PM does. */
#define WC_FRAME            ((PCSZ)(uintptr_t)0xFFFF0001UL)
#define WC_BUTTON           ((PCSZ)(uintptr_t)0xFFFF0003UL)

/* ---- Positions ------------------------------------------------------- */
#define SWP_SIZE            0x0001
#define SWP_MOVE            0x0002
#define SWP_ZORDER          0x0004
#define SWP_SHOW            0x0008
#define SWP_HIDE            0x0010
#define SWP_NOREDRAW        0x0020
#define SWP_NOADJUST        0x0040
#define SWP_ACTIVATE        0x0080
#define SWP_DEACTIVATE      0x0100

/* WinQueryWindow relations. */
#define QW_NEXT             0
#define QW_PREV             1
#define QW_TOP              2
#define QW_BOTTOM           3
#define QW_OWNER            4
#define QW_PARENT           5

/* WinPeekMsg options. */
#define PM_NOREMOVE         0x0000
#define PM_REMOVE           0x0001

/* ---- System values ---------------------------------------------------- */
#define SV_CXSCREEN         20
#define SV_CYSCREEN         21
#define SV_CXBORDER         26
#define SV_CYBORDER         27
#define SV_CXDLGFRAME       28
#define SV_CYDLGFRAME       29
#define SV_CYTITLEBAR       30
#define SV_CYMENU           31
#define SV_CXSIZEBORDER     32
#define SV_CYSIZEBORDER     33
#define SV_CXICON           38
#define SV_CYICON           39

/* ---- Presentation parameters ------------------------------------------ */
#define PP_FOREGROUNDCOLOR  1
#define PP_BACKGROUNDCOLOR  3
#define PP_FONTNAMESIZE     15

typedef struct _PARAM {
    ULONG id;
    ULONG cb;               /* bytes in ab */
    BYTE  ab[1];
} PARAM, *PPARAM;

typedef struct _PRESPARAMS {
    ULONG cb;               /* bytes in aparam, all entries */
    PARAM aparam[1];
} PRESPARAMS, *PPRESPARAMS;

/* ---- Anchor block and message queue ----------------------------------- */

/* Connects the program to the window system.  NULLHANDLE when there is no
 * display; the reason is then written once to standard error. */
HAB  WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
/* One queue per program; cmsg 0 is the default size. */
HMQ  WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);

/* Waits for the next message.  FALSE once WM_QUIT is retrieved. */
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst,
               ULONG msgFilterLast);
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst,
                ULONG msgFilterLast, ULONG fl);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
/* Safe from any thread.  FALSE for a window that does not exist. */
BOOL    WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* ---- Windows ------------------------------------------------------------ */
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc,
                      ULONG flStyle, ULONG cbWindowData);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle,
                     LONG x, LONG y, LONG cx, LONG cy, HWND hwndOwner,
                     HWND hwndInsertBehind, ULONG id, PVOID pCtlData,
                     PVOID pPresParams);
/* The frame and, when pszClientClass names a class, its client (FID_CLIENT).
 * FCF_ICON, FCF_MENU and FCF_ACCELTABLE load their resources by idResources
 * from hmod (NULLHANDLE: the program's own); a missing one fails the call. */
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags,
                        PCSZ pszClientClass, PCSZ pszTitle, ULONG flClientStyle,
                        HMODULE hmod, ULONG idResources, PHWND phwndClient);
BOOL WinDestroyWindow(HWND hwnd);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
/* Gives the window a new procedure; the old one, which the new one passes
 * what it leaves to.  NULL for a window that does not exist. */
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp);
BOOL WinIsWindow(HAB hab, HWND hwnd);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
HWND WinQueryWindow(HWND hwnd, LONG lCode);

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
/* Copies at most cchBufferMax - 1 bytes and the terminator; the length copied. */
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer);

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y,
                     LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
/* TRUE when the window and all its ancestors are visible. */
BOOL WinIsWindowVisible(HWND hwnd);

BOOL WinSetFocus(HWND hwndDesktop, HWND hwndNewFocus);
HWND WinQueryFocus(HWND hwndDesktop);
HWND WinQueryCapture(HWND hwndDesktop);

LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);
BOOL WinQueryPointerPos(HWND hwndDesktop, PPOINTL pptl);

/* ---- Dialogs -------------------------------------------------------------- */
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod,
                ULONG idDlg, PVOID pCreateParams);
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

/* ---- Painting ------------------------------------------------------------- */
BOOL WinInvalidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren);
BOOL WinValidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren);
/* FALSE when nothing of the window needs painting; the bounding rectangle. */
BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl);
/* hps must be NULLHANDLE: the layer hands out the window's own space,
 * clipped to the update rectangle, which becomes valid. */
HPS  WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
HPS  WinGetPS(HWND hwnd);
/* A space for reading the whole screen (HWND_DESKTOP). */
HPS  WinGetScreenPS(HWND hwndDesktop);
BOOL WinReleasePS(HPS hps);
/* Fills prcl (left and bottom included, right and top excluded) with a
 * colour of the space's colour mode. */
BOOL WinFillRect(HPS hps, const RECTL *prcl, LONG lColor);

#ifdef __cplusplus
}
#endif

#endif /* KARVEX_PMWIN_H */

/*
 * pmnull.h - the null backend, for tests that drive window logic without a
 * display.
 *
 * It keeps a picture per window (PM coordinates, row 0 at the bottom),
 * records every drawing call and screen read in order, reads "screen" pixels from a
 * function the test gives, and feeds input from a script: each scripted
 * event is delivered when the program waits for input, and once the script
 * is used up WinGetMsg returns FALSE, so a message loop ends by itself.
 *
 * Fonts: a face of pixel size p has an ascent of p - p / 5, a descent of
 * p / 5 and every character p / 2 wide.
 */
#ifndef KARVEX_PMNULL_H
#define KARVEX_PMNULL_H

#include <functional>
#include <string>
#include <vector>

#include "pmwin.h"

struct PMNULLOP {
    enum Kind { FILL, LINE, TEXT, READ } kind;
    HWND hwnd;
    bool fClip;
    RECTL rclClip;
    RECTL rcl;                  /* FILL: the rectangle; TEXT: the character cells */
    POINTL ptlFrom, ptlTo;      /* LINE: both ends; TEXT: the start; READ: the screen point */
    ULONG rgb;                  /* fill, line or text colour */
    bool fBackground;           /* TEXT: cells filled with rgbBackground */
    ULONG rgbBackground;
    std::string text;
    std::string face;           /* TEXT: the font's face, pixel size, antialiasing */
    LONG lPixelSize;
    bool fAntialias;
};

/* Makes the null backend the system's, in a fresh state; call before
 * WinInitialize (it ends a session still open). */
void PmNullInstall();

/* System values answered by WinQuerySysValue (all others 0; the screen is
 * 1024 by 768 unless PmNullSetScreen says otherwise). */
void PmNullSetSysValue(LONG iSysValue, LONG lValue);
/* The screen: its size, and the colour of each point on it; points off the
 * screen read as -1 without calling pel. */
void PmNullSetScreen(LONG cx, LONG cy, std::function<LONG(LONG x, LONG y)> pel);
void PmNullSetPointer(LONG x, LONG y);

/* ---- The input script --------------------------------------------------- */
void PmNullQueueKey(USHORT fsKC, USHORT usChar, USHORT usVk);
/* A pointer message (WM_BUTTON1DOWN, WM_MOUSEMOVE, ...) at a point of hwnd. */
void PmNullQueueMouse(HWND hwnd, ULONG msg, LONG x, LONG y);
/* The window system's Close for a top-level frame (0: the active one when
 * the event is delivered). */
void PmNullQueueClose(HWND hwnd);
/* A message posted from another program. */
void PmNullQueuePost(HWND hwnd, ULONG msg, ULONG mp1, ULONG mp2);
/* Runs fn inside the program's message loop. */
void PmNullQueueCall(std::function<void()> fn);

/* ---- What was drawn --------------------------------------------------------- */
const std::vector<PMNULLOP> &PmNullOps();
void PmNullClearOps();
/* A window's pixel; 0xFF000000 where nothing was drawn yet. */
ULONG PmNullPixel(HWND hwnd, LONG x, LONG y);
/* The keyboard window: the top-level frame last activated, or 0. */
HWND PmNullActivated();

#endif /* KARVEX_PMNULL_H */

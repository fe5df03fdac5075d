/*
 * probe.h - the pixel probe: the client's magnified view of the 11 by 11
 * screen pixels around the pointer, with a crosshair and the colour under
 * the pointer as text.
 */
#ifndef KARVEX_AGENT_PROBE_H
#define KARVEX_AGENT_PROBE_H

#include "os2def.h"
#include "pmwin.h"

/* One screen pixel as read, and its channels. */
typedef struct _PIXELSAMPLE {
    LONG  lColor;                   /* the pixel query's value, 0x00RRGGBB in RGB mode */
    UCHAR bRed;                     /* bits 16 to 23 */
    UCHAR bGreen;                   /* bits 8 to 15 */
    UCHAR bBlue;                    /* bits 0 to 7 */
} PIXELSAMPLE;

#define PROBE_RADIUS        5
#define PROBE_SIDE          (2 * PROBE_RADIUS + 1)          /* 11 samples a side */
#define PROBE_CELL_CX       12
#define PROBE_CELL_CY       12
#define PROBE_PITCH_X       13
#define PROBE_PITCH_Y       13
#define PROBE_BACKGROUND    0xCCCCCCL
/* The crosshair runs along the middle of the centre row and column. */
#define PROBE_CROSS         (PROBE_RADIUS * PROBE_PITCH_X + 6)  /* 71 */
#define PROBE_TEXT_X        152
#define PROBE_TEXT_Y        80
#define PROBE_TEXT_BACKGROUND 0xFFFFFFL
#define PROBE_LCID          1
#define PROBE_FONT_FACE     "Courier"
#define PROBE_FONT_HEIGHT   14
#define PROBE_FONT_WIDTH    14
/* The second background fill covers the text panel right of the grid and
 * the crosshair's ends (x 143): never a sample's square. */
#define PROBE_PANEL_LEFT    (PROBE_SIDE * PROBE_PITCH_X + 1)    /* 144 */

/* Column i (left to right), row j (bottom to top). */
extern PIXELSAMPLE aSamples[PROBE_SIDE][PROBE_SIDE];
/* "Color: #RRGGBB" of the pixel under the pointer. */
extern CHAR szColorText[40];

/* The WM_PAINT of the client: samples the screen and draws the view. */
void ProbePaint(HWND hwnd);

#endif

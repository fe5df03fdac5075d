/*
 * probe.cpp - the pixel probe, the client window's paint.
 *
 * Each paint samples the 11 by 11 screen pixels around the pointer, draws
 * each as a 12 by 12 square on a 13-pixel grid over light grey, a white
 * crosshair to the centre square, and right of the grid the colour under
 * the pointer as "Color: #RRGGBB"; it prints the same as a trace line.
 * Nothing is kept from one paint to the next.  No result of a platform call
 * is tested: a failed pixel read gives -1, whose low 24 bits (white) are
 * drawn and shown like any colour.
 */
#include "probe.h"

#include <stdio.h>
#include <string.h>

#include "pmgpi.h"

PIXELSAMPLE aSamples[PROBE_SIDE][PROBE_SIDE];
CHAR szColorText[40];

/*
 * ProbeFontAttrs - the attributes of logical font PROBE_LCID, filled anew on
 * every paint: "Courier", 14 by 14, no mixing with other fonts.
 */
static void ProbeFontAttrs(FATTRS *pfat)
{
    memset(pfat, 0, sizeof *pfat);
    pfat->usRecordLength = (USHORT)sizeof *pfat;
    pfat->fsSelection = 0;
    pfat->lMatch = 0;
    snprintf(pfat->szFacename, sizeof pfat->szFacename, "%s", PROBE_FONT_FACE);
    pfat->idRegistry = 0;
    pfat->usCodePage = 0;
    pfat->lMaxBaselineExt = PROBE_FONT_HEIGHT;
    pfat->lAveCharWidth = PROBE_FONT_WIDTH;
    pfat->fsType = 0;
    pfat->fsFontUse = FATTR_FONTUSE_NOMIX;
}

/*
 * ProbeSample - reads all 121 samples around the pointer (x, y) into
 * aSamples before anything is drawn: entry (i, j) is the screen pixel at
 * (x - 5 + i, y - 5 + j).
 */
static void ProbeSample(HPS hpsScreen, const POINTL *pptlPointer)
{
    POINTL ptl;
    LONG i, j;

    for (i = 0; i < PROBE_SIDE; i++) {
        for (j = 0; j < PROBE_SIDE; j++) {
            ptl.x = pptlPointer->x - PROBE_RADIUS + i;
            ptl.y = pptlPointer->y - PROBE_RADIUS + j;
            aSamples[i][j].lColor = GpiQueryPel(hpsScreen, &ptl);
        }
    }
}

/*
 * ProbeDrawCells - splits each sample into its channels (bits 24 to 31 are
 * dropped) and fills its square from (13 i, 13 j), 12 by 12, in the colour
 * rebuilt from them; the gaps between squares keep the grey background.
 */
static void ProbeDrawCells(HPS hps)
{
    RECTL rcl;
    LONG i, j;
    PIXELSAMPLE *pSample;

    for (i = 0; i < PROBE_SIDE; i++) {
        for (j = 0; j < PROBE_SIDE; j++) {
            pSample = &aSamples[i][j];
            pSample->bBlue = (UCHAR)(pSample->lColor & 0xFF);
            pSample->bGreen = (UCHAR)((pSample->lColor >> 8) & 0xFF);
            pSample->bRed = (UCHAR)((pSample->lColor >> 16) & 0xFF);
            rcl.xLeft = i * PROBE_PITCH_X;
            rcl.yBottom = j * PROBE_PITCH_Y;
            rcl.xRight = rcl.xLeft + PROBE_CELL_CX;
            rcl.yTop = rcl.yBottom + PROBE_CELL_CY;
            WinFillRect(hps, &rcl, pSample->bRed * 65536L + pSample->bGreen * 256L + pSample->bBlue);
        }
    }
}

/*
 * ProbeDrawCrosshair - four white arms along the middle (71) of the centre
 * row and column, from the edges of the grid to the centre square.
 */
static void ProbeDrawCrosshair(HPS hps)
{
    static const POINTL aptlArms[4][2] = {
        {{0, PROBE_CROSS}, {PROBE_RADIUS * PROBE_PITCH_X, PROBE_CROSS}},          /* left */
        {{(PROBE_RADIUS + 1) * PROBE_PITCH_X, PROBE_CROSS},
         {PROBE_SIDE * PROBE_PITCH_X, PROBE_CROSS}},                            /* right */
        {{PROBE_CROSS, 0}, {PROBE_CROSS, PROBE_RADIUS * PROBE_PITCH_Y}},          /* lower */
        {{PROBE_CROSS, (PROBE_RADIUS + 1) * PROBE_PITCH_Y},
         {PROBE_CROSS, PROBE_SIDE * PROBE_PITCH_Y}},                            /* upper */
    };
    POINTL ptl;
    int k;

    for (k = 0; k < 4; k++) {
        GpiSetColor(hps, CLR_WHITE);
        ptl = aptlArms[k][0];
        GpiMove(hps, &ptl);
        ptl = aptlArms[k][1];
        GpiLine(hps, &ptl);
    }
}

/*
 * ProbeFormatColor - "Color: #RRGGBB" from a colour value, red first, two
 * upper-case hexadecimal digits a channel; bits 24 to 31 are dropped.
 * pszText holds cch bytes (14 characters and the terminator are used).
 */
static void ProbeFormatColor(LONG lColor, PSZ pszText, size_t cch)
{
    snprintf(pszText, cch, "Color: #%.2X%.2X%.2X", (unsigned)((lColor >> 16) & 0xFF),
             (unsigned)((lColor >> 8) & 0xFF), (unsigned)(lColor & 0xFF));
}

/*
 * ProbeClearPanel - the second background fill, made after the colour text
 * is formatted and before it is drawn.  It covers the panel right of the
 * grid where the text goes, from x 144 to the client's right edge, so every
 * one of the 121 squares keeps its sample; the text brings its own white
 * background.
 */
static void ProbeClearPanel(HWND hwnd, HPS hps)
{
    RECTL rcl;

    WinQueryWindowRect(hwnd, &rcl);
    rcl.xLeft = PROBE_PANEL_LEFT;
    if (rcl.xRight > rcl.xLeft)
        WinFillRect(hps, &rcl, PROBE_BACKGROUND);
}

/*
 * ProbePaint - one paint of the client window hwnd, in this order: screen
 * space and pointer; font attributes; begin paint; samples; background;
 * squares; crosshair; the colour under the pointer read afresh, formatted
 * and traced; the text panel cleared; the text drawn in font 1; end paint.
 */
void ProbePaint(HWND hwnd)
{
    HPS hpsScreen;
    HPS hps;
    POINTL ptlPointer;
    POINTL ptlText;
    RECTL rclUpdate;
    FATTRS fat;
    LONG lColor;

    hpsScreen = WinGetScreenPS(HWND_DESKTOP);
    ptlPointer.x = 0;
    ptlPointer.y = 0;
    WinQueryPointerPos(HWND_DESKTOP, &ptlPointer);
    ProbeFontAttrs(&fat);
    hps = WinBeginPaint(hwnd, NULLHANDLE, &rclUpdate);
    GpiCreateLogColorTable(hpsScreen, 0, LCOLF_RGB, 0, 0, NULL);
    ProbeSample(hpsScreen, &ptlPointer);
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, NULL);
    WinFillRect(hps, &rclUpdate, PROBE_BACKGROUND);
    ProbeDrawCells(hps);
    ProbeDrawCrosshair(hps);

    lColor = GpiQueryPel(hpsScreen, &ptlPointer);
    ProbeFormatColor(lColor, szColorText, sizeof szColorText);
    printf("x: %d, y: %d, color: %s\n", (int)ptlPointer.x, (int)ptlPointer.y, szColorText);

    GpiSetColor(hps, CLR_BLACK);
    GpiSetBackColor(hps, PROBE_TEXT_BACKGROUND);
    GpiSetBackMix(hps, BM_OVERPAINT);
    ProbeClearPanel(hwnd, hps);
    GpiCreateLogFont(hps, NULL, PROBE_LCID, &fat);
    GpiSetCharSet(hps, PROBE_LCID);
    GpiSetCharMode(hps, CM_MODE1);
    ptlText.x = PROBE_TEXT_X;
    ptlText.y = PROBE_TEXT_Y;
    GpiCharStringAt(hps, &ptlText, (LONG)strlen(szColorText), szColorText);

    WinEndPaint(hps);
    WinReleasePS(hpsScreen);
}

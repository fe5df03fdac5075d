/*
 * pmgpi.h - Presentation Manager graphics functions (PMGPI) as the kit uses
 * them: colour modes, colours, pixel reads, lines, logical fonts and text.
 *
 * A presentation space starts in index mode (the 16 default colours, CLR_
 * values); GpiCreateLogColorTable with LCOLF_RGB turns every non-negative
 * colour value into an RGB value 0xRRGGBB.  The negative CLR_ values keep
 * their meaning in both modes.
 */
#ifndef KARVEX_PMGPI_H
#define KARVEX_PMGPI_H

#include "pmwin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Results ---------------------------------------------------------- */
#define GPI_ERROR       0L
#define GPI_OK          1L
#define GPI_ALTERROR    (-1L)

/* ---- Colours ---------------------------------------------------------- */
#define CLR_ERROR       (-255L)
#define CLR_NOINDEX     (-254L)
#define CLR_FALSE       (-5L)
#define CLR_TRUE        (-4L)
#define CLR_DEFAULT     (-3L)
#define CLR_WHITE       (-2L)
#define CLR_BLACK       (-1L)
#define CLR_BACKGROUND  0L
#define CLR_BLUE        1L
#define CLR_RED         2L
#define CLR_PINK        3L
#define CLR_GREEN       4L
#define CLR_CYAN        5L
#define CLR_YELLOW      6L
#define CLR_NEUTRAL     7L
#define CLR_DARKGRAY    8L
#define CLR_DARKBLUE    9L
#define CLR_DARKRED     10L
#define CLR_DARKPINK    11L
#define CLR_DARKGREEN   12L
#define CLR_DARKCYAN    13L
#define CLR_BROWN       14L
#define CLR_PALEGRAY    15L

/* Colour table formats. */
#define LCOLF_DEFAULT   0L
#define LCOLF_INDRGB    1L
#define LCOLF_CONSECRGB 2L
#define LCOLF_RGB       3L

/* Background mixes. */
#define BM_DEFAULT      0L
#define BM_OR           1L
#define BM_OVERPAINT    2L
#define BM_LEAVEALONE   5L

/* Character modes. */
#define CM_DEFAULT      0L
#define CM_MODE1        1L
#define CM_MODE2        2L
#define CM_MODE3        3L

/* ---- Fonts ------------------------------------------------------------ */
#define FACESIZE        32
#define LCID_DEFAULT    0L

#define FONT_DEFAULT    1L
#define FONT_MATCH      2L

#define FATTR_SEL_ITALIC        0x0001
#define FATTR_SEL_UNDERSCORE    0x0002
#define FATTR_SEL_BOLD          0x0020

#define FATTR_FONTUSE_NOMIX         0x0002
#define FATTR_FONTUSE_OUTLINE       0x0004
#define FATTR_FONTUSE_TRANSFORMABLE 0x0008

typedef struct _FATTRS {
    USHORT usRecordLength;
    USHORT fsSelection;
    LONG   lMatch;
    CHAR   szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG   lMaxBaselineExt;     /* the height asked for, in pixels */
    LONG   lAveCharWidth;
    USHORT fsType;
    USHORT fsFontUse;
} FATTRS, *PFATTRS;

typedef struct _STR8 {
    CHAR str[8];
} STR8, *PSTR8;

/* ---- Colour mode and pixels -------------------------------------------- */
BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart,
                            LONG lCount, PLONG alTable);
/* The pixel's colour in the space's mode; GPI_ALTERROR (-1) for a point that
 * cannot be read (off the screen).  Only screen spaces can be read. */
LONG GpiQueryPel(HPS hps, PPOINTL pptlPoint);

/* ---- Attributes --------------------------------------------------------- */
BOOL GpiSetColor(HPS hps, LONG lColor);
BOOL GpiSetBackColor(HPS hps, LONG lColor);
BOOL GpiSetBackMix(HPS hps, LONG lMixMode);

/* ---- Lines ------------------------------------------------------------- */
BOOL GpiMove(HPS hps, PPOINTL pptlPoint);
/* A line from the current position to the point, both ends drawn; the point
 * becomes the current position. */
LONG GpiLine(HPS hps, PPOINTL pptlEndPoint);

/* ---- Fonts and text ------------------------------------------------------ */
/* FONT_MATCH when the face asked for was found, FONT_DEFAULT when a
 * substitute was taken, GPI_ERROR when lcid is out of 1..254 or in use. */
LONG GpiCreateLogFont(HPS hps, PSTR8 pName, LONG lLcid, PFATTRS pfatAttrs);
BOOL GpiSetCharSet(HPS hps, LONG llcid);
BOOL GpiSetCharMode(HPS hps, LONG lMode);
/* Text from the point on its base line; with BM_OVERPAINT the character
 * cells are filled with the background colour first. */
LONG GpiCharStringAt(HPS hps, PPOINTL pptlPoint, LONG lCount, PCSZ pchString);

#ifdef __cplusplus
}
#endif

#endif /* KARVEX_PMGPI_H */

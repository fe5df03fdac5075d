/*
 * pmres.h - Presentation Manager resources as this host carries them.
 *
 * A program's resources are written as C++ tables in its resource
 * description and linked into the executable: the compiler is the resource
 * compiler.  The program defines one directory, resModule, which lists every
 * resource by type and id; the layer finds it under that name when a call
 * passes NULLHANDLE as the module (the program's own).  A program without
 * resources simply defines none.
 *
 * Icons are drawn as text: one string per row, top row first, one character
 * per pixel, each character looked up in the image's palette.
 */
#ifndef KARVEX_PMRES_H
#define KARVEX_PMRES_H

#include "pmwin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Resource types. */
#define RT_POINTER      1       /* icons and pointers */
#define RT_BITMAP       2
#define RT_MENU         3
#define RT_DIALOG       4
#define RT_STRING       5
#define RT_ACCELTABLE   8

/* ---- Icons ------------------------------------------------------------- */
#define RES_TRANSPARENT (-1L)   /* palette colour: the screen shows through */

typedef struct _RESPALENTRY {
    CHAR ch;                    /* the character that stands for the colour */
    LONG lColor;                /* 0xRRGGBB, or RES_TRANSPARENT */
} RESPALENTRY;

typedef struct _RESICONIMAGE {
    USHORT cx;
    USHORT cy;
    USHORT cBitCount;           /* 1 (monochrome), 4 (16 colours) or 8 (256) */
    USHORT cPalette;
    const RESPALENTRY *aPalette;
    const PCSZ *apszRows;       /* cy rows of cx characters, top row first */
} RESICONIMAGE;

/* A bitmap-array icon: one image per size and colour depth. */
typedef struct _RESICON {
    USHORT cImages;
    const RESICONIMAGE *aImages;
} RESICON;

/* ---- Menus --------------------------------------------------------------- */
typedef struct _RESMENUITEM {
    PCSZ   pszText;
    USHORT id;
    USHORT afStyle;
} RESMENUITEM;

typedef struct _RESMENU {
    USHORT usCodePage;
    USHORT cItems;
    const RESMENUITEM *aItems;  /* may be NULL when cItems is 0 */
} RESMENU;

/* ---- Accelerator tables -------------------------------------------------- */
typedef struct _RESACCELTABLE {
    USHORT usCodePage;
    USHORT cAccel;
    const ACCEL *aAccel;        /* in stored order: the first match wins */
} RESACCELTABLE;

/* ---- Dialog templates ------------------------------------------------------ */
/* Items in pre-order: the dialog frame first, each item followed by its
 * cChildren children.  Positions and sizes are dialog units, origin at the
 * lower left of the parent. */
typedef struct _RESDLGITEM {
    PCSZ   pszClass;            /* WC_FRAME, WC_BUTTON or a registered name */
    PCSZ   pszText;
    USHORT id;
    SHORT  x;
    SHORT  y;
    SHORT  cx;
    SHORT  cy;
    ULONG  flStyle;
    ULONG  flCreateFlags;       /* FCF_ flags of a frame item */
    PCSZ   pszFontNameSize;     /* PP_FONTNAMESIZE, "points.face", or NULL */
    USHORT cChildren;
} RESDLGITEM;

typedef struct _RESDIALOG {
    USHORT usCodePage;
    USHORT cItems;
    const RESDLGITEM *aItems;
} RESDIALOG;

/* ---- The program's directory ------------------------------------------------ */
typedef struct _RESENTRY {
    USHORT usType;              /* RT_ */
    USHORT usId;
    const void *pData;          /* RESICON, RESMENU, RESACCELTABLE or RESDIALOG */
} RESENTRY;

typedef struct _RESDIRECTORY {
    USHORT cEntries;
    const RESENTRY *aEntries;
} RESDIRECTORY;

extern const RESDIRECTORY resModule;

#ifdef __cplusplus
}
#endif

#endif /* KARVEX_PMRES_H */

/*
 * gpi.cpp - the graphics calls on a presentation space: colour mode and
 * colours, pixel reads, lines, logical fonts and text.
 */
#include "pmcore.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

const char *const pszPmDefaultFont = "9.WarpSans";

namespace {

/* The default colour table, index 0 (CLR_BACKGROUND) to 15 (CLR_PALEGRAY). */
const ULONG kDefaultTable[16] = {
    0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0x000000,
    0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xCCCCCC,
};

/* Index spaces read pixels back as the nearest default colour. */
LONG NearestIndex(ULONG rgb)
{
    LONG best = 0;
    long bestDist = -1;
    for (LONG i = 0; i < 16; i++) {
        long dr = (long)((rgb >> 16) & 0xFF) - (long)((kDefaultTable[i] >> 16) & 0xFF);
        long dg = (long)((rgb >> 8) & 0xFF) - (long)((kDefaultTable[i] >> 8) & 0xFF);
        long db = (long)(rgb & 0xFF) - (long)(kDefaultTable[i] & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

PmFont *CurrentFont(PmPS *ps)
{
    auto it = ps->fonts.find(ps->lcid);
    if (ps->lcid != LCID_DEFAULT && it != ps->fonts.end())
        return it->second;
    return PmWindowFont(ps->w);
}

}  // namespace

/* PmResolveColor - a colour value of the space as 0xRRGGBB. */
ULONG PmResolveColor(const PmPS *ps, LONG lColor, bool fBackground)
{
    switch (lColor) {
    case CLR_WHITE:
        return 0xFFFFFF;
    case CLR_BLACK:
        return 0x000000;
    case CLR_DEFAULT:
        return fBackground ? 0xFFFFFF : 0x000000;
    default:
        break;
    }
    if (lColor >= 0 && ps->fRGB)
        return (ULONG)lColor & 0xFFFFFF;
    if (lColor >= 0 && lColor < 16)
        return kDefaultTable[lColor];
    return fBackground ? 0xFFFFFF : 0x000000;
}

/* PmParseFontNameSize - "9.WarpSans": points, a dot, the face.  PM's
 * screen is taken at 96 dots per inch, so 9 points are 12 pixels. */
bool PmParseFontNameSize(const std::string &nameSize, PmFontRequest *pWant)
{
    const char *s = nameSize.c_str();
    char *end = nullptr;
    long points = strtol(s, &end, 10);
    if (end == s || *end != '.' || points <= 0 || points > 1000 || !end[1])
        return false;
    pWant->face = end + 1;
    pWant->lPixelSize = (LONG)((points * 96 + 36) / 72);
    return true;
}

PmFont *PmWindowFont(const PmWindow *w)
{
    PmFontRequest want;
    if (!w || w->fontNameSize.empty() || !PmParseFontNameSize(w->fontNameSize, &want))
        PmParseFontNameSize(pszPmDefaultFont, &want);
    return PmBack()->OpenFont(want);
}

/* GpiCreateLogColorTable - LCOLF_RGB turns the space's colours into RGB
 * values, LCOLF_DEFAULT back into the default table.  Other formats, which
 * load tables of their own, are not offered. */
BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart,
                            LONG lCount, PLONG alTable)
{
    (void)flOptions;
    (void)lStart;
    (void)lCount;
    (void)alTable;
    PmPS *ps = PmSpace(hps);
    if (!ps)
        return FALSE;
    if (lFormat == LCOLF_RGB)
        ps->fRGB = true;
    else if (lFormat == LCOLF_DEFAULT)
        ps->fRGB = false;
    else
        return FALSE;
    return TRUE;
}

/* GpiQueryPel - a screen pixel; a window space reads the screen where the
 * window lies.  GPI_ALTERROR (-1) where the screen cannot be read. */
LONG GpiQueryPel(HPS hps, PPOINTL pptlPoint)
{
    PmPS *ps = PmSpace(hps);
    if (!ps || !pptlPoint)
        return GPI_ALTERROR;
    POINTL at = *pptlPoint;
    if (ps->w) {
        POINTL o = PmScreenOrigin(ps->w);
        at.x += o.x;
        at.y += o.y;
    }
    LONG v = PmBack()->ScreenPel(at.x, at.y);
    if (v < 0)
        return GPI_ALTERROR;
    return ps->fRGB ? v : NearestIndex((ULONG)v);
}

BOOL GpiSetColor(HPS hps, LONG lColor)
{
    PmPS *ps = PmSpace(hps);
    if (!ps)
        return FALSE;
    ps->lColor = lColor;
    return TRUE;
}

BOOL GpiSetBackColor(HPS hps, LONG lColor)
{
    PmPS *ps = PmSpace(hps);
    if (!ps)
        return FALSE;
    ps->lBackColor = lColor;
    return TRUE;
}

BOOL GpiSetBackMix(HPS hps, LONG lMixMode)
{
    PmPS *ps = PmSpace(hps);
    if (!ps)
        return FALSE;
    ps->lBackMix = lMixMode;
    return TRUE;
}

BOOL GpiMove(HPS hps, PPOINTL pptlPoint)
{
    PmPS *ps = PmSpace(hps);
    if (!ps || !pptlPoint)
        return FALSE;
    ps->ptlCur = *pptlPoint;
    return TRUE;
}

LONG GpiLine(HPS hps, PPOINTL pptlEndPoint)
{
    PmPS *ps = PmSpace(hps);
    if (!ps || !pptlEndPoint)
        return GPI_ERROR;
    if (ps->w)
        PmBack()->Line(ps->w, ps->fClip ? &ps->rclClip : nullptr, ps->ptlCur, *pptlEndPoint,
                       PmResolveColor(ps, ps->lColor, false));
    ps->ptlCur = *pptlEndPoint;
    return GPI_OK;
}

/*
 * GpiCreateLogFont - a logical font for the space from the attributes: the
 * face by name and lMaxBaselineExt as the height in pixels (the width asked
 * for is not matched; the face's own proportions stand).  Fonts of a space
 * are drawn without antialiasing, so text pixels are exactly the colours
 * asked for, as with PM's bitmap fonts.
 */
LONG GpiCreateLogFont(HPS hps, PSTR8 pName, LONG lLcid, PFATTRS pfatAttrs)
{
    (void)pName;
    PmPS *ps = PmSpace(hps);
    if (!ps || !pfatAttrs || lLcid < 1 || lLcid > 254 || ps->fonts.count(lLcid))
        return GPI_ERROR;
    PmFontRequest want;
    want.face.assign(pfatAttrs->szFacename, strnlen(pfatAttrs->szFacename, FACESIZE));
    if (want.face.empty())
        want.face = "System Proportional";
    if (pfatAttrs->lMaxBaselineExt > 0)
        want.lPixelSize = pfatAttrs->lMaxBaselineExt;
    want.fBold = (pfatAttrs->fsSelection & FATTR_SEL_BOLD) != 0;
    want.fItalic = (pfatAttrs->fsSelection & FATTR_SEL_ITALIC) != 0;
    want.fAntialias = false;
    PmFont *f = PmBack()->OpenFont(want);
    ps->fonts[lLcid] = f;
    return strcasecmp(f->family.c_str(), want.face.c_str()) == 0 ? FONT_MATCH : FONT_DEFAULT;
}

BOOL GpiSetCharSet(HPS hps, LONG llcid)
{
    PmPS *ps = PmSpace(hps);
    if (!ps || (llcid != LCID_DEFAULT && !ps->fonts.count(llcid)))
        return FALSE;
    ps->lcid = llcid;
    return TRUE;
}

BOOL GpiSetCharMode(HPS hps, LONG lMode)
{
    PmPS *ps = PmSpace(hps);
    if (!ps || lMode < CM_DEFAULT || lMode > CM_MODE3)
        return FALSE;
    ps->lCharMode = lMode;
    return TRUE;
}

/* CharString - text from the current position, which moves to its end. */
static LONG CharString(HPS hps, LONG lCount, PCSZ pchString)
{
    PmPS *ps = PmSpace(hps);
    if (!ps || lCount < 0 || (lCount > 0 && !pchString))
        return GPI_ERROR;
    PmFont *f = CurrentFont(ps);
    LONG cx = PmBack()->TextWidth(f, pchString, lCount);
    if (ps->w && lCount > 0) {
        ULONG rgbBack = PmResolveColor(ps, ps->lBackColor, true);
        PmBack()->Text(ps->w, ps->fClip ? &ps->rclClip : nullptr, f, ps->ptlCur, pchString,
                       lCount, PmResolveColor(ps, ps->lColor, false),
                       ps->lBackMix == BM_OVERPAINT ? &rgbBack : nullptr);
    }
    ps->ptlCur.x += cx;
    return GPI_OK;
}

LONG GpiCharStringAt(HPS hps, PPOINTL pptlPoint, LONG lCount, PCSZ pchString)
{
    PmPS *ps = PmSpace(hps);
    if (!ps || !pptlPoint)
        return GPI_ERROR;
    ps->ptlCur = *pptlPoint;
    return CharString(hps, lCount, pchString);
}

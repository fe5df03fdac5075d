/*
 * iconpng.cpp - writes one colour image of the agent's icon resource
 * (iconAgent, agent/resources/icon.cpp) as a PNG file, so that the icon the
 * desktop's menus show is the one the agent's window carries.
 *
 *   karvex-iconpng SIZE CANVAS OUT.png
 *
 * Takes the image of SIZE pixels square with the most colours (256 before
 * 16; monochrome images are never taken) and writes it pixel for pixel,
 * centred on a transparent square of CANVAS pixels: the icon theme knows
 * 22 and 48 but not the resource's 20 and 40, and a picture is not scaled.
 * Transparent palette entries become fully transparent pixels.
 *
 * Exit status 0 when the file was written; 1 when the resource has no such
 * image or a row does not match its palette; 2 for a wrong command line.
 * A build tool only: it is not installed.
 */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "pmres.h"
#include "resources/resource.h"

/* The colour image of that size with the most colours, or nullptr. */
static const RESICONIMAGE *FindImage(unsigned uSize)
{
    const RESICONIMAGE *pBest = nullptr;
    for (USHORT i = 0; i < iconAgent.cImages; i++) {
        const RESICONIMAGE *p = &iconAgent.aImages[i];
        if (p->cx != uSize || p->cy != uSize || p->cBitCount < 4)
            continue;
        if (pBest == nullptr || p->cBitCount > pBest->cBitCount)
            pBest = p;
    }
    return pBest;
}

/* The palette entry of a pixel's character, or nullptr when it has none. */
static const RESPALENTRY *Lookup(const RESICONIMAGE *pImage, char ch)
{
    for (USHORT i = 0; i < pImage->cPalette; i++)
        if (pImage->aPalette[i].ch == ch)
            return &pImage->aPalette[i];
    return nullptr;
}

static bool ParseSize(const char *psz, unsigned *pu)
{
    char *pEnd = nullptr;
    unsigned long ul = strtoul(psz, &pEnd, 10);
    if (*psz == '\0' || *pEnd != '\0' || ul == 0 || ul > 1024)
        return false;
    *pu = (unsigned)ul;
    return true;
}

int main(int argc, char **argv)
{
    unsigned uSize, uCanvas;
    if (argc != 4 || !ParseSize(argv[1], &uSize) || !ParseSize(argv[2], &uCanvas) ||
        uCanvas < uSize) {
        fprintf(stderr, "usage: karvex-iconpng SIZE CANVAS OUT.png   (CANVAS >= SIZE)\n");
        return 2;
    }
    const RESICONIMAGE *pImage = FindImage(uSize);
    if (pImage == nullptr) {
        fprintf(stderr, "karvex-iconpng: the icon has no colour image of %u pixels\n", uSize);
        return 1;
    }

    /* RGBA, all transparent; the picture goes in with its top-left corner at
     * the offset, its rows top first as the resource writes them. */
    std::vector<png_byte> abPixels((size_t)uCanvas * uCanvas * 4, 0);
    unsigned uOffset = (uCanvas - uSize) / 2;
    for (unsigned y = 0; y < uSize; y++) {
        const char *pszRow = pImage->apszRows[y];
        if (pszRow == nullptr || strlen(pszRow) != uSize) {
            fprintf(stderr, "karvex-iconpng: row %u of the %u-pixel image is not %u pixels long\n",
                    y, uSize, uSize);
            return 1;
        }
        for (unsigned x = 0; x < uSize; x++) {
            const RESPALENTRY *pEntry = Lookup(pImage, pszRow[x]);
            if (pEntry == nullptr) {
                fprintf(stderr, "karvex-iconpng: '%c' at %u,%u of the %u-pixel image is in no "
                                "palette entry\n", pszRow[x], x, y, uSize);
                return 1;
            }
            if (pEntry->lColor == RES_TRANSPARENT)
                continue;
            png_byte *pb = &abPixels[(((size_t)(y + uOffset)) * uCanvas + x + uOffset) * 4];
            pb[0] = (png_byte)((pEntry->lColor >> 16) & 0xFF);
            pb[1] = (png_byte)((pEntry->lColor >> 8) & 0xFF);
            pb[2] = (png_byte)(pEntry->lColor & 0xFF);
            pb[3] = 0xFF;
        }
    }

    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uCanvas;
    image.height = uCanvas;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, argv[3], 0, abPixels.data(), 0, nullptr)) {
        fprintf(stderr, "karvex-iconpng: %s: %s\n", argv[3], image.message);
        png_image_free(&image);
        return 1;
    }
    png_image_free(&image);
    return 0;
}

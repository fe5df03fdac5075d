/*
 * html.cpp - the one HTML-escape of the report.  Paths and CSV fields come
 * from the analysed drive; a file named "<script>..." must show as its name.
 */
#include <stdio.h>

#include "analyser.h"

/*
 * HtmlWriteEscaped - writes pszText to pf with "&", "<", ">", '"' and "'"
 * written as entities and every other byte unchanged (names are the file
 * system's bytes, in the system's code page).  The entities are safe both
 * in text and inside quoted attributes.  pf may be NULL: nothing is written.
 */
void HtmlWriteEscaped(FILE *pf, PCSZ pszText)
{
    PCSZ pszRun;
    PCSZ psz;

    if (pf == NULL || pszText == NULL)
        return;
    /* Plain runs go out in one write; only the five bytes are replaced. */
    pszRun = pszText;
    for (psz = pszText; *psz != '\0'; psz++) {
        PCSZ pszEntity;

        switch (*psz) {
        case '&':  pszEntity = "&amp;";  break;
        case '<':  pszEntity = "&lt;";   break;
        case '>':  pszEntity = "&gt;";   break;
        case '"':  pszEntity = "&quot;"; break;
        case '\'': pszEntity = "&#39;";  break;
        default:   continue;
        }
        if (psz > pszRun)
            fwrite(pszRun, 1, (size_t)(psz - pszRun), pf);
        fputs(pszEntity, pf);
        pszRun = psz + 1;
    }
    if (psz > pszRun)
        fwrite(pszRun, 1, (size_t)(psz - pszRun), pf);
}

/*
 * page.cpp - writes to the report pages.  A page that did not open arrives
 * here as NULL and its lines are dropped; the report writer names it when it
 * closes the page, and the run does not count as a success.
 */
#include <stdarg.h>
#include <stdio.h>

#include "analyser.h"

/*
 * PagePuts - writes one fixed string to a page, unformatted (a page string
 * may hold a percent sign).  pf may be NULL: nothing is written.
 */
void PagePuts(FILE *pf, PCSZ pszText)
{
    if (pf == NULL || pszText == NULL)
        return;
    fputs(pszText, pf);
}

/*
 * PagePrintf - formatted write to a page; the arguments must hold only the
 * program's own values (outside text goes through HtmlWriteEscaped).
 * pf may be NULL: nothing is written.
 */
void PagePrintf(FILE *pf, PCSZ pszFormat, ...)
{
    va_list args;

    if (pf == NULL)
        return;
    va_start(args, pszFormat);
    vfprintf(pf, pszFormat, args);
    va_end(args);
}

/*
 * templates.cpp - the agent's menu, accelerator table and dialog template,
 * and the directory that lists them with the icon for the layer to find.
 */
#include "pmres.h"
#include "resource.h"

/* ---- Menu ID_AGENT: no items, so the frame's menu bar is empty -------- */
const RESMENU menuAgent = {AGENT_RES_CODEPAGE, 0, nullptr};

/* ---- Accelerator table ID_AGENT, in stored order ------------------------- */
static const ACCEL aAccelAgent[] = {
    {AF_CHAR | AF_CONTROL,            'a',   IDM_CMD_A},
    {AF_CHAR | AF_CONTROL,            'b',   IDM_CMD_B},
    {AF_CHAR | AF_CONTROL,            'c',   IDM_CMD_C},
    {AF_CHAR | AF_CONTROL,            'A',   IDM_CMD_A},
    {AF_CHAR | AF_CONTROL,            'B',   IDM_CMD_B},
    {AF_CHAR | AF_CONTROL,            'C',   IDM_CMD_C},
    {AF_CHAR | AF_SHIFT | AF_CONTROL, 'a',   IDM_CMD_A},
    {AF_CHAR | AF_SHIFT | AF_CONTROL, 'b',   IDM_CMD_B},
    {AF_CHAR | AF_SHIFT | AF_CONTROL, 'c',   IDM_CMD_C},
    {AF_CHAR | AF_SHIFT | AF_CONTROL, 'A',   IDM_CMD_A},
    {AF_CHAR | AF_SHIFT | AF_CONTROL, 'B',   IDM_CMD_B},
    {AF_CHAR | AF_SHIFT | AF_CONTROL, 'C',   IDM_CMD_C},
    {AF_VIRTUALKEY,                   VK_F3, IDM_EXIT},
};

const RESACCELTABLE acctAgent = {
    AGENT_RES_CODEPAGE, (USHORT)(sizeof(aAccelAgent) / sizeof(aAccelAgent[0])), aAccelAgent,
};

/* ---- Dialog IDD_PARAMS (dialog units, origin at the lower left) ---------
 * The frame has FCF_NOBYTEALIGN alone: no title bar or other controls, so
 * its text is its window text and is not shown.  No item has the focus. */
static const RESDLGITEM aDlgParams[] = {
    /* class      text                        id           x  y   cx   cy */
    {WC_FRAME,  "Parameters of recording", IDD_PARAMS,   0, 0, 256, 256,
     WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER, FCF_NOBYTEALIGN, nullptr, 1},
    {WC_BUTTON, "Collect info",            IDB_COLLECT,  5, 5,  60,  14,
     BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0, "9.WarpSans", 0},
};

const RESDIALOG dlgParams = {
    AGENT_RES_CODEPAGE, (USHORT)(sizeof(aDlgParams) / sizeof(aDlgParams[0])), aDlgParams,
};

/* ---- The executable's resource directory ------------------------------------ */
static const RESENTRY aResEntries[] = {
    {RT_POINTER,    ID_AGENT,   &iconAgent},
    {RT_MENU,       ID_AGENT,   &menuAgent},
    {RT_ACCELTABLE, ID_AGENT,   &acctAgent},
    {RT_DIALOG,     IDD_PARAMS, &dlgParams},
};

const RESDIRECTORY resModule = {
    (USHORT)(sizeof(aResEntries) / sizeof(aResEntries[0])), aResEntries,
};

/*
 * resource.h - the agent's resource ids and commands, shared by its
 * resource description and its window code.
 */
#ifndef KARVEX_AGENT_RESOURCE_H
#define KARVEX_AGENT_RESOURCE_H

#include "pmres.h"

/* The frame's icon, menu and accelerator table. */
#define ID_AGENT        256

/* The parameters dialog and its push button. */
#define IDD_PARAMS      1002
#define IDB_COLLECT     501

/* Commands of the accelerator table: Ctrl+A, Ctrl+B, Ctrl+C (any case,
 * with or without Shift) have no handler; F3 closes the window. */
#define IDM_CMD_A       258
#define IDM_CMD_B       259
#define IDM_CMD_C       260
#define IDM_EXIT        261

/* The templates are marked with this code page; their texts are ASCII. */
#define AGENT_RES_CODEPAGE 866

extern const RESICON iconAgent;             /* icon.cpp */
extern const RESMENU menuAgent;             /* templates.cpp */
extern const RESACCELTABLE acctAgent;
extern const RESDIALOG dlgParams;

#endif

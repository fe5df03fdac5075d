/*
 * settings.h - the environment settings both programs take, checked at
 * start, and the console line on what a missing drive's setting holds.
 */
#ifndef KARVEX_SETTINGS_H
#define KARVEX_SETTINGS_H

#include <stddef.h>
#include "os2def.h"

/* The host's settings (KitCheckSettings), then KARVEX_IGNORE and
 * KARVEX_INCLUDE, which are put in use for every later walk.  TRUE when
 * all are sound; else FALSE after one console line naming the variable
 * and its value: "Setting refused: <name>=<value> (<why>)". */
BOOL SettingsCheck(void);

/* Text from outside (a setting's value, an argument) as the console
 * shows it: each control character as "?", cut to cbShown bytes. */
void SettingsShowText(PCSZ pszText, PSZ pszShown, size_t cbShown);

/* After "Drive x: does not exist": one console line on what the setting
 * behind chDrive holds (KitDriveSetting), nothing on a system whose drives
 * have none. */
void SettingsShowDrive(CHAR chDrive);

#endif

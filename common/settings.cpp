/*
 * settings.cpp - the settings check and the missing drive's setting, both
 * shown on the console with the setting's value.
 *
 * A value comes from the environment, so it is shown with its control
 * characters as "?": it must not move the cursor, clear the screen or set
 * a title on the terminal of whoever reads the line.
 */
#include <stdio.h>
#include <stdlib.h>

#include "ignore.h"
#include "kitext.h"
#include "settings.h"

/* The longest value shown; a longer one is cut. */
#define SETTING_SHOWN_MAX 512

/* SettingsShowText - see settings.h. */
void SettingsShowText(PCSZ pszText, PSZ pszShown, size_t cbShown)
{
    size_t i;

    if (cbShown == 0)
        return;
    for (i = 0; pszText[i] != '\0' && i < cbShown - 1; i++)
        pszShown[i] = (unsigned char)pszText[i] < 0x20 || pszText[i] == 0x7f ? '?' : pszText[i];
    pszShown[i] = '\0';
}

/* SettingRefused - the one line for a setting that cannot be taken. */
static void SettingRefused(PCSZ pszVar, PCSZ pszWhy)
{
    CHAR szShown[SETTING_SHOWN_MAX];
    PCSZ pszValue = getenv(pszVar);

    SettingsShowText(pszValue != NULL ? pszValue : "", szShown, sizeof szShown);
    printf("Setting refused: %s=%s (%s)\n", pszVar, szShown, pszWhy);
}

/* SettingsCheck - see settings.h. */
BOOL SettingsCheck(void)
{
    PCSZ pszVar = "";
    PCSZ pszWhy = "";

    if (!KitCheckSettings(&pszVar, &pszWhy) || !RulesFromEnvironment(&pszVar, &pszWhy)) {
        SettingRefused(pszVar, pszWhy);
        return FALSE;
    }
    return TRUE;
}

/* SettingsShowDrive - see settings.h. */
void SettingsShowDrive(CHAR chDrive)
{
    CHAR  szVar[32];
    CHAR  szShown[SETTING_SHOWN_MAX];
    PCSZ  pszValue;
    ULONG ulSetting = KitDriveSetting(chDrive, szVar, sizeof szVar);

    pszValue = ulSetting == KITDRIVE_SYSTEM ? NULL : getenv(szVar);
    SettingsShowText(pszValue != NULL ? pszValue : "", szShown, sizeof szShown);
    switch (ulSetting) {
    case KITDRIVE_UNSET:
        printf("%s is not set: no folder is that drive.\n", szVar);
        break;
    case KITDRIVE_EMPTY:
        printf("%s is set to nothing: no folder is that drive.\n", szVar);
        break;
    case KITDRIVE_NO_FOLDER:
        printf("%s=%s names no folder.\n", szVar, szShown);
        break;
    case KITDRIVE_FOLDER:
        printf("%s=%s names a folder, but it could not be reached.\n", szVar, szShown);
        break;
    default:
        break;
    }
}

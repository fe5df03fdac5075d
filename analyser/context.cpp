/*
 * context.cpp - the analyser's run context.  Start-up sets every value once,
 * before the report is written; the checks only read them.
 */
#include "analyser.h"

CHAR szDrive[4];
CHAR szStoreDir[256];
CHAR szLatestCapsule[256];
LONG cCapsules;
CHAR szWantedCapsule[256];
BOOL fWantedListed;
CHAR szBaseCapsule[256];

/*
 * state.cpp - the agent's start-up values that the snapshot job reads.
 *
 * They live beside the job rather than in the window's start-up so that the
 * job can be linked and run on its own (tests drive it without a window);
 * start-up fills them before the window exists and never changes them.
 */
#include "agent.h"

CHAR szHome[512];
CHAR szStoreDir[256];

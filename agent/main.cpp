/*
 * main.cpp - karvex-agent: the window program, or with --collect as its
 * first argument one capsule without a window.  Any other argument is not
 * looked at.
 */
#include <string.h>

#include "window.h"

/* main - AgentCollect for "--collect", else AgentMain; its status is the
 * program's. */
int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--collect") == 0)
        return AgentCollect();
    return AgentMain();
}

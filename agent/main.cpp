/*
 * main.cpp - karvex-agent: the command line is not looked at.
 */
#include "window.h"

/* main - the agent's entry (see AgentMain); its status is the program's. */
int main(void)
{
    return AgentMain();
}

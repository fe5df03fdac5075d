/*
 * main.cpp - karvex-agent: the command line is not looked at.
 */
#include "window.h"

int main(void)
{
    return AgentMain();
}

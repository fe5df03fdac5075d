#include <stdio.h>

int main(void)
{
    printf("karvex-agent: not built yet\n");
    return 0;
}

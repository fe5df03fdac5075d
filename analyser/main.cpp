#include <stdio.h>

int main(void)
{
    printf("os2karvex: not built yet\n");
    return 0;
}

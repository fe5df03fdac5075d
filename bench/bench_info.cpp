/*
 * bench_info - the line run.sh prints above its table: which CRC-32 kernel
 * the kit's programs pick on this machine and how many threads read files
 * (KARVEX_THREADS, or the processors this process may use).
 */
#include <stdio.h>
#include <stdlib.h>

#include "crc32.h"
#include "filesums.h"

int main(void)
{
    const char *pszEnv = getenv("KARVEX_THREADS");
    ULONG cThreads = FileSumsThreads();

    Crc32BuildTables();
    printf("kit: CRC-32 kernel %s; %lu reading thread%s%s (KARVEX_THREADS %s)\n",
           Crc32KernelName(Crc32ActiveKernel()), (unsigned long)cThreads,
           cThreads == 1 ? "" : "s", cThreads == 1 ? ", no read-ahead" : " ahead of the walk",
           pszEnv != NULL ? pszEnv : "unset");
    return 0;
}

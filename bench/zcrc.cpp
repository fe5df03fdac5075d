/*
 * zcrc - the CRC-32 of each file named, with zlib, read in 1 MiB blocks:
 * the small program an administrator would write and run over a tree with
 * find | xargs -P.
 *
 *   zcrc FILE...     prints "CRC32HEX  FILE" a line; ends with 1 if a file
 *                    could not be read, after trying every other one
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

static const size_t kBlock = 1 << 20;

int main(int argc, char **argv)
{
    unsigned char *pbBuf = (unsigned char *)malloc(kBlock);
    if (!pbBuf)
        return 2;
    int rc = 0;
    for (int i = 1; i < argc; i++) {
        int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            perror(argv[i]);
            rc = 1;
            continue;
        }
        uLong crc = crc32(0L, Z_NULL, 0);
        ssize_t n;
        while ((n = read(fd, pbBuf, kBlock)) > 0)
            crc = crc32(crc, pbBuf, (uInt)n);
        if (n < 0) {
            perror(argv[i]);
            rc = 1;
        } else {
            printf("%08lx  %s\n", crc, argv[i]);
        }
        close(fd);
    }
    free(pbBuf);
    return rc;
}

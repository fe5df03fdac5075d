/*
 * write.cpp - DosWrite: OS/2 file handles are the host's file descriptors,
 * so handle 1 is standard output and 2 standard error, unbuffered.
 */
#include "host.h"

#include <errno.h>
#include <unistd.h>

/*
 * DosWrite - writes cbWrite bytes to the descriptor hFile.  A write cut
 * short by a signal or a full pipe goes on until all is written or the host
 * refuses; *pcbActual (may be null) gets the count that was written, also
 * when an error ends the write part way.
 */
APIRET DosWrite(HFILE hFile, const void *pBuffer, ULONG cbWrite, PULONG pcbActual)
{
    ULONG cbDone = 0;
    APIRET rc = NO_ERROR;
    if (pBuffer == nullptr && cbWrite > 0) {
        rc = ERROR_INVALID_PARAMETER;
    } else {
        const char *pb = (const char *)pBuffer;
        while (cbDone < cbWrite) {
            ssize_t cb = write((int)hFile, pb + cbDone, cbWrite - cbDone);
            if (cb < 0) {
                if (errno == EINTR)
                    continue;
                rc = HostErrorFromErrno(errno);
                break;
            }
            cbDone += (ULONG)cb;
        }
    }
    if (pcbActual != nullptr)
        *pcbActual = cbDone;
    return rc;
}

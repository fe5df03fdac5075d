/*
 * os2karvex_nomem: os2karvex linked with --wrap=realloc, so a run can be
 * refused the memory that the kit's own code grows with realloc (the set of
 * a capsule's names, which is all that does).  With KARVEX_TEST_NOMEM set,
 * every such request fails as on a system out of memory; without it the
 * real realloc answers.  The C++ runtime and the C library do not go
 * through this wrapper.
 */
#include <stdlib.h>

extern "C" void *__real_realloc(void *pv, size_t cb);

extern "C" void *__wrap_realloc(void *pv, size_t cb)
{
    if (getenv("KARVEX_TEST_NOMEM") != NULL)
        return NULL;
    return __real_realloc(pv, cb);
}

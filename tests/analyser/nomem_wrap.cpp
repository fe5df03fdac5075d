/*
 * os2karvex_nomem: os2karvex linked with --wrap=realloc, so a run can be
 * refused the memory that the kit's own code grows with realloc (the sets
 * of names of the added walk, which is all that does).  With
 * KARVEX_TEST_NOMEM set, every such request fails as on a system out of
 * memory; with KARVEX_TEST_NOMEM_AFTER=n, the first n are answered and
 * every later one fails, so that a later set is refused while the
 * capsule's is kept; without either the real realloc answers.  The C++
 * runtime and the C library do not go through this wrapper.
 */
#include <stdlib.h>

extern "C" void *__real_realloc(void *pv, size_t cb);

extern "C" void *__wrap_realloc(void *pv, size_t cb)
{
    /* Only the run's one thread grows these sets. */
    static long cAnswered;
    const char *pszAfter = getenv("KARVEX_TEST_NOMEM_AFTER");

    if (getenv("KARVEX_TEST_NOMEM") != NULL)
        return NULL;
    if (pszAfter != NULL && cAnswered >= atol(pszAfter))
        return NULL;
    cAnswered++;
    return __real_realloc(pv, cb);
}

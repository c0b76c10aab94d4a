#include "ProcessMemory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace tsy
{

void keepLargeBuffersReturnable()
{
#if defined(M_MMAP_THRESHOLD) // glibc's
    // (the bound glibc starts with; setting it stops it from growing)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace tsy

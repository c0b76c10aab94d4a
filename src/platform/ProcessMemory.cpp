#include "ProcessMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tsy
{

void keepLargeBuffersReturnable()
{
#if defined(__GLIBC__)
    // (the bound glibc starts with; setting it stops it from growing)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace tsy

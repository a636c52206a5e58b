/*
 * Provides the platform's aligned allocation over posix_memalign and free; ippStaticInit does
 * nothing and reports success.
 */
#include "ipp_core.h"

#include <cstdlib>

IppStatus ippStaticInit() { return ippStsNoErr; }

void* ippMalloc(int length)
{
    if (length <= 0)
        return nullptr;
    void* ptr = nullptr;
    // A non-positive length and a failed posix_memalign both return null.
    if (posix_memalign(&ptr, 32, static_cast<size_t>(length)) != 0)
        return nullptr;
    return ptr;
}

void ippFree(void* ptr) { std::free(ptr); }

/*
 * Owns one fixed block of 32-byte aligned memory and appends bytes to it at a running position. A
 * write that does not fit throws std::overflow_error and leaves the stored data and position
 * unchanged.
 */
#include "memorycontainer.h"

#include <climits>
#include <cstring>
#include <stdexcept>

#include "ipp_core.h"

namespace Vantrel {

MemoryContainer::ptr MemoryContainer::create(size_t in_memorySize)
{
    return ptr(new MemoryContainer(in_memorySize));
}

MemoryContainer::MemoryContainer(size_t in_memorySize) : dataAlloc(nullptr), dataAllocSize(0), dataPos(0)
{
    // ippMalloc takes an int, so larger sizes, like a zero size, get no storage at all.
    if (in_memorySize > 0 && in_memorySize <= static_cast<size_t>(INT_MAX))
        dataAlloc = static_cast<unsigned char*>(ippMalloc(static_cast<int>(in_memorySize)));
    // Without storage the capacity stays 0, so no write is ever accepted.
    if (dataAlloc != nullptr)
        dataAllocSize = in_memorySize;
}

MemoryContainer::~MemoryContainer()
{
    ippFree(dataAlloc);
    dataAlloc = nullptr;
}

void MemoryContainer::write(const unsigned char* in_data, size_t in_size)
{
    if (in_size > freeSize())
        throw std::overflow_error("MemoryContainer::write -> Copy out of bound");
    // The zero-length return comes after the bound check, so memcpy never sees a null in_data.
    if (in_size == 0)
        return;
    std::memcpy(dataAlloc + dataPos, in_data, in_size);
    dataPos += in_size;
}

} // namespace Vantrel

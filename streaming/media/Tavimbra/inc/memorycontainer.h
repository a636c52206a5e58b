// Fixed-capacity, append-only byte buffer with 32-byte aligned storage.
#pragma once

#include <cstddef>

#include <boost/shared_ptr.hpp>

namespace Vantrel {

// Bytes are appended at dataPos and read back from data(). The capacity chosen at create never
// grows, so a write larger than freeSize() fails instead of reallocating.
class MemoryContainer {
public:
    typedef boost::shared_ptr<MemoryContainer> ptr;

    static ptr create(size_t in_memorySize);
    virtual ~MemoryContainer();

    unsigned char* data() const { return dataAlloc; }
    size_t size() const { return dataPos; }
    size_t freeSize() const { return dataAllocSize - dataPos; }
    // Only rewinds the write position: the old bytes stay in memory until later writes overwrite
    // them.
    void reset() { dataPos = 0; }
    // Throws std::overflow_error when in_size exceeds freeSize().
    void write(const unsigned char* in_data, size_t in_size);

protected:
    explicit MemoryContainer(size_t in_memorySize);
    MemoryContainer(const MemoryContainer&) = delete;
    MemoryContainer& operator=(const MemoryContainer&) = delete;

    unsigned char* dataAlloc;
    size_t dataAllocSize;
    size_t dataPos;
};

} // namespace Vantrel

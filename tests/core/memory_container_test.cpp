/*
 * Tests MemoryContainer, a byte buffer of fixed capacity from create(capacity) with
 * 32-byte-aligned storage. write appends in order; an append past capacity throws
 * std::overflow_error and leaves the contents as they were. reset empties it but keeps the same
 * storage.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "memorycontainer.h"

using Vantrel::MemoryContainer;

namespace {

const unsigned char BYTES[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// The container's size() bytes from data(), as a string for comparison.
std::string contents(const MemoryContainer& c) { return std::string(reinterpret_cast<char*>(c.data()), c.size()); }

} // namespace

TEST(MemoryContainer, NewContainerIsEmptyWithAlignedStorage)
{
    MemoryContainer::ptr c = MemoryContainer::create(64);
    EXPECT_EQ(0u, c->size());
    EXPECT_EQ(64u, c->freeSize());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(c->data()) % 32);
}

TEST(MemoryContainer, AppendsInOrderUpToCapacity)
{
    MemoryContainer::ptr c = MemoryContainer::create(8);
    c->write(BYTES, 3);
    c->write(BYTES + 3, 5);
    EXPECT_EQ(8u, c->size());
    EXPECT_EQ(0u, c->freeSize());
    // \10 is octal, the byte 8.
    EXPECT_EQ(std::string("\1\2\3\4\5\6\7\10"), contents(*c));
}

TEST(MemoryContainer, RefusesOverflowWithoutChange)
{
    MemoryContainer::ptr c = MemoryContainer::create(8);
    c->write(BYTES, 8);
    try {
        c->write(BYTES + 8, 1);
        FAIL() << "write past capacity accepted";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ("MemoryContainer::write -> Copy out of bound", e.what());
    }
    EXPECT_EQ(8u, c->size());
    EXPECT_EQ(std::string("\1\2\3\4\5\6\7\10"), contents(*c));
    c->write(BYTES, 0); // a 0-byte append into a full container is fine
    EXPECT_EQ(8u, c->size());
}

TEST(MemoryContainer, RefusesMoreThanCapacityIntoEmpty)
{
    MemoryContainer::ptr c = MemoryContainer::create(8);
    EXPECT_THROW(c->write(BYTES, 9), std::overflow_error);
    // The refused write copies nothing, not even the part that would fit.
    EXPECT_EQ(0u, c->size());
}

TEST(MemoryContainer, ResetKeepsStorage)
{
    MemoryContainer::ptr c = MemoryContainer::create(8);
    unsigned char* before = c->data();
    c->write(BYTES, 8);
    c->reset();
    EXPECT_EQ(0u, c->size());
    EXPECT_EQ(8u, c->freeSize());
    EXPECT_EQ(before, c->data());
    c->write(BYTES + 4, 2);
    EXPECT_EQ(std::string("\5\6"), contents(*c));
}

TEST(MemoryContainer, WithoutStorageAcceptsNothing)
{
    // Capacity 0: no free room, and any write of one byte or more throws.
    MemoryContainer::ptr c = MemoryContainer::create(0);
    EXPECT_EQ(0u, c->freeSize());
    EXPECT_THROW(c->write(BYTES, 1), std::overflow_error);
}

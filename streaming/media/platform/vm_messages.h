// What the codec platform says about its own work (damaged input and the like). None of it reaches the
// process's standard error: each line, named by the library that said it, waits in the store of the decoder
// whose work it is about until the decoder's owner takes it.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace UMC {

// Lines beyond this many wait for no one: they are dropped until the waiting ones are taken.
const size_t VM_MESSAGES_KEPT = 64;

// The waiting lines of one decoder, shared by its platform objects (and owned with them, so it lives as long
// as the last of them). A line is kept here when the codec context that wrote it, or one of the context's
// thread copies, points at Key(); or when anything else (a scaler, a resampler, a codec's options) writes it
// on a thread inside a MessageScope of this store. Lines that belong to no live store are dropped.
class MessageStore {
public:
    MessageStore();
    ~MessageStore();
    MessageStore(const MessageStore&) = delete;
    MessageStore& operator=(const MessageStore&) = delete;

    // What a codec context's opaque holds to name this store.
    void* Key() { return this; }

    void Add(std::string line);
    // The waiting lines, oldest first; none wait afterwards.
    std::vector<std::string> Take();

private:
    friend struct LiveStores;

    std::mutex m_lock;
    std::vector<std::string> m_lines;
    // Neighbours in the list of live stores, guarded by that list's lock.
    MessageStore* m_previous = nullptr;
    MessageStore* m_next = nullptr;
};

// For its lifetime, lines from contexts that name no decoder themselves, written on this thread, go to the
// store given (none: they are dropped). Scopes nest.
class MessageScope {
public:
    explicit MessageScope(MessageStore* store);
    ~MessageScope();
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;

private:
    MessageStore* m_outer;
};

} // namespace UMC

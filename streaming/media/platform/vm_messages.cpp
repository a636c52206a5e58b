#include "vm_messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace UMC {

// Everything the log callback touches outside a store is constant-initialised and never destroyed, so
// lines may come at any time: from library threads, and while the process's static data goes at exit.
static_assert(std::is_trivially_destructible<std::mutex>::value, "the callback's lock must outlive static data");

struct LiveStores {
    static std::mutex lock;
    static MessageStore* first;

    static void link(MessageStore& store)
    {
        std::lock_guard<std::mutex> guard(lock);
        store.m_next = first;
        if (first != nullptr)
            first->m_previous = &store;
        first = &store;
    }
    static void unlink(MessageStore& store)
    {
        std::lock_guard<std::mutex> guard(lock);
        (store.m_previous != nullptr ? store.m_previous->m_next : first) = store.m_next;
        if (store.m_next != nullptr)
            store.m_next->m_previous = store.m_previous;
    }
    // The live store at key, or null; call with the lock held.
    static MessageStore* find(const void* key)
    {
        for (MessageStore* store = first; store != nullptr; store = store->m_next)
            if (store == key)
                return store;
        return nullptr;
    }
};

std::mutex LiveStores::lock;
MessageStore* LiveStores::first = nullptr;

namespace {

thread_local MessageStore* scopeStore = nullptr;

const AVClass* classOf(void* in_context)
{
    return in_context != nullptr ? *static_cast<const AVClass* const*>(in_context) : nullptr;
}

const char* libraryOf(void* in_context)
{
    const AVClass* avClass = classOf(in_context);
    if (avClass != nullptr && avClass->category == AV_CLASS_CATEGORY_SWSCALER)
        return "libswscale: ";
    if (avClass != nullptr && avClass->category == AV_CLASS_CATEGORY_SWRESAMPLER)
        return "libswresample: ";
    return "libavcodec: ";
}

// A context that logs for a parent (a scaler's slice context, a resampler given a log context) stands for it.
void* ownerOf(void* in_context)
{
    for (int depth = 0; depth < 8; ++depth) {
        const AVClass* avClass = classOf(in_context);
        if (avClass == nullptr || avClass->parent_log_context_offset <= 0)
            break;
        void* parent = *reinterpret_cast<void**>(static_cast<uint8_t*>(in_context) + avClass->parent_log_context_offset);
        if (classOf(parent) == nullptr)
            break;
        in_context = parent;
    }
    return in_context;
}

// A codec context names its decoder's store through opaque, which its thread copies share; anything else
// belongs to the scope of the thread it is written on. Call with the list's lock held.
MessageStore* storeOf(void* in_context)
{
    void* owner = ownerOf(in_context);
    if (owner != nullptr && classOf(owner) == avcodec_get_class())
        return LiveStores::find(static_cast<AVCodecContext*>(owner)->opaque);
    return LiveStores::find(scopeStore);
}

void deliver(void* in_context, std::string in_line)
{
    std::lock_guard<std::mutex> guard(LiveStores::lock);
    if (MessageStore* store = storeOf(in_context))
        store->Add(std::move(in_line));
}

// One thread's line while it arrives in pieces; plain data, so it needs no construction or destruction.
struct PendingLine {
    char text[1024];
    size_t length;
    bool midLine; // a piece without a line end came last
    const char* library;
};

thread_local PendingLine pending = {};

// Replaces FFmpeg's own callback, which writes on standard error. A message may arrive in pieces (without
// its line end) and from the libraries' own threads: each thread gathers its pieces until the line ends.
void collect(void* in_context, int in_level, const char* in_format, va_list in_args)
{
    if (in_level > av_log_get_level())
        return;
    PendingLine& line = pending;
    try {
        char piece[sizeof line.text];
        int printPrefix = line.midLine ? 0 : 1;
        av_log_format_line2(in_context, in_level, in_format, in_args, piece, sizeof piece, &printPrefix);
        if (!line.midLine) {
            line.length = 0;
            line.library = libraryOf(in_context);
        }
        // FFmpeg says whether the message ended, also when the piece had to be cut short.
        line.midLine = printPrefix == 0;
        const size_t room = sizeof line.text - line.length;
        const size_t length = std::min(std::strlen(piece), room);
        std::memcpy(line.text + line.length, piece, length);
        line.length += length;
        if (line.midLine)
            return;
        if (line.length > 0 && line.text[line.length - 1] == '\n')
            --line.length;
        deliver(in_context, std::string(line.library) + std::string(line.text, line.length));
    } catch (...) {
        line.midLine = false; // a line that cannot be kept is lost; nothing may unwind into C
    }
}

const bool installed = (av_log_set_callback(collect), true);

} // namespace

MessageStore::MessageStore() { LiveStores::link(*this); }

MessageStore::~MessageStore() { LiveStores::unlink(*this); }

void MessageStore::Add(std::string line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_lines.size() < VM_MESSAGES_KEPT)
        m_lines.push_back(std::move(line));
}

std::vector<std::string> MessageStore::Take()
{
    std::vector<std::string> lines;
    std::lock_guard<std::mutex> guard(m_lock);
    lines.swap(m_lines);
    return lines;
}

MessageScope::MessageScope(MessageStore* store) : m_outer(scopeStore) { scopeStore = store; }

MessageScope::~MessageScope() { scopeStore = m_outer; }

} // namespace UMC

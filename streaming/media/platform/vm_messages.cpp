#include "vm_messages.h"

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::mutex waitingLock;
std::vector<std::string> waiting;

const char* libraryOf(void* in_context)
{
    const AVClass* avClass = in_context != nullptr ? *static_cast<AVClass**>(in_context) : nullptr;
    if (avClass != nullptr && avClass->category == AV_CLASS_CATEGORY_SWSCALER)
        return "libswscale: ";
    if (avClass != nullptr && avClass->category == AV_CLASS_CATEGORY_SWRESAMPLER)
        return "libswresample: ";
    return "libavcodec: ";
}

void keep(std::string in_line)
{
    std::lock_guard<std::mutex> guard(waitingLock);
    if (waiting.size() < VM_MESSAGES_KEPT)
        waiting.push_back(std::move(in_line));
}

// Replaces FFmpeg's own callback, which writes on standard error. A message may arrive in pieces (without
// its line end) and from the libraries' own threads: each thread gathers its pieces until the line ends.
void collect(void* in_context, int in_level, const char* in_format, va_list in_args)
{
    if (in_level > av_log_get_level())
        return;
    thread_local std::string pending;
    thread_local int printPrefix = 1;
    try {
        char text[1024];
        av_log_format_line2(in_context, in_level, in_format, in_args, text, sizeof text, &printPrefix);
        if (pending.empty())
            pending = libraryOf(in_context);
        pending += text;
        if (pending.back() != '\n')
            return;
        pending.pop_back();
        keep(std::move(pending));
        pending.clear();
    } catch (...) {
        pending.clear(); // a line that cannot be kept is lost; nothing may unwind into C
    }
}

const bool installed = (av_log_set_callback(collect), true);

} // namespace

std::vector<std::string> vm_messages_take()
{
    std::vector<std::string> lines;
    std::lock_guard<std::mutex> guard(waitingLock);
    lines.swap(waiting);
    return lines;
}

// Soak through the natives: 100000 pictures (H.264, MPEG-2 and MPEG-4 decoders open side by side, RGB32
// into a 16:9 target with bars) and 100000 audio frames (AAC, MPEG audio, AC-3). Each decoder takes its
// stream (500 pictures, 20 s of sound) to the end, is closed and opened again for the next round.
// Prints resident memory along the way.
//   soak_bench [pictures] [frames] [video size]
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "native_jvm.h"

using namespace qvstress;

namespace {

const int SAMPLES = 10;

double residentMiB()
{
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm != nullptr) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Bytes the allocator has handed out and not got back: tells a leak from a fragmented heap.
double heapInUseMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// One decoder per stream, fed round-robin one call at a time, its stream repeated.
struct Feed {
    const Stream* stream;
    jint id;
    jlong handle = 0;
    size_t next = 0;
};

bool deliver(const Library& library, Feed& feed, const VideoSetup& setup, std::vector<jint>& picture,
             std::vector<jbyte>& pcm)
{
    if (feed.handle == 0 || feed.next == 0) { // a new round of the stream, as a new channel would be
        if (feed.handle != 0)
            library.close(feed.stream->kind, feed.handle, feed.id);
        feed.handle = library.open(feed.stream->kind, feed.id);
        if (feed.handle == 0) {
            std::fprintf(stderr, "cannot open a %s decoder\n", kindName(feed.stream->kind));
            std::exit(1);
        }
    }
    const Bytes& call = feed.stream->calls[feed.next];
    feed.next = (feed.next + 1) % feed.stream->calls.size();
    ByteArray data(std::vector<jbyte>(call.begin(), call.end()));
    JNIEnv* env = library.env();
    const jint size = static_cast<jint>(call.size());
    if (isVideo(feed.stream->kind)) {
        if (QV_NATIVE(decodeVideoData)(env, library.cls(), feed.handle, data.handle(), size, setup.format,
                                       setup.targetWidth, setup.targetHeight) != 1)
            return false;
        const size_t area = static_cast<size_t>(QV_NATIVE(getDecodedVideoWidth)(env, library.cls(), feed.handle)) *
                            static_cast<size_t>(QV_NATIVE(getDecodedVideoHeight)(env, library.cls(), feed.handle));
        IntArray out(area);
        if (QV_NATIVE(fillVideoBuffer)(env, library.cls(), feed.handle, out.handle(), static_cast<jlong>(area)) <= 0)
            return false;
        picture.swap(out.data());
    } else {
        if (QV_NATIVE(decodeAudioData)(env, library.cls(), feed.handle, data.handle(), size) != 1)
            return false;
        ByteArray out(65536);
        if (QV_NATIVE(fillAudioBuffer)(env, library.cls(), feed.handle, out.handle(), 65536) <= 0)
            return false;
        pcm.swap(out.data());
    }
    return true;
}

void soak(const Library& library, const char* what, std::vector<Feed> feeds, int total, const VideoSetup& setup)
{
    std::vector<jint> picture;
    std::vector<jbyte> pcm;
    const auto start = std::chrono::steady_clock::now();
    double warm = 0, highest = 0;
    std::printf("%-8s %10s %12s %18s\n", what, "delivered", "RSS (MiB)", "heap in use (MiB)");
    std::printf("%-8s %10d %12.1f %18.1f\n", "", 0, residentMiB(), heapInUseMiB());
    int delivered = 0, calls = 0;
    for (size_t f = 0; delivered < total; f = (f + 1) % feeds.size()) {
        ++calls;
        if (!deliver(library, feeds[f], setup, picture, pcm))
            continue;
        ++delivered;
        if (delivered % (total / SAMPLES) == 0) {
            const double rss = residentMiB();
            std::printf("%-8s %10d %12.1f %18.1f\n", "", delivered, rss, heapInUseMiB());
            if (delivered == total / SAMPLES)
                warm = rss;
            else if (rss > highest)
                highest = rss;
        }
    }
    for (Feed& feed : feeds)
        library.close(feed.stream->kind, feed.handle, feed.id);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %d delivered from %d calls in %.1f s (%.0f per second); RSS after warm-up %.1f MiB, "
                "highest later %.1f MiB (%+.1f MiB)\n\n",
                what, delivered, calls, seconds, delivered / seconds, warm, highest, highest - warm);
}

} // namespace

int main(int argc, char** argv)
{
    const int pictures = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 100000;
    const std::string size = argc > 3 ? argv[3] : "320x240";
    if (pictures < SAMPLES || frames < SAMPLES) {
        std::fprintf(stderr, "usage: %s [pictures >= %d] [frames >= %d] [video size]\n", argv[0], SAMPLES, SAMPLES);
        return 2;
    }
    FakeJvm jvm;
    jvm.setSwitches(false, true, true, true);
    jvm.keepLinesFrom(2); // the natives' debug lines of every call would be counted as resident memory
    Library library(jvm);
    MediaDir media;
    std::vector<Stream> video, audio;
    for (Kind kind : {Kind::H264, Kind::MPEG2, Kind::MPEG4})
        video.push_back(media.make(kind, size, 500));
    for (Kind kind : {Kind::AAC, Kind::MPEG_AUDIO, Kind::AC3})
        audio.push_back(media.make(kind, size, 0, 20.0));
    std::printf("soak through the natives: %s video; each decoder reopened at the end of its stream\n\n",
                size.c_str());

    std::vector<Feed> videoFeeds, audioFeeds;
    for (size_t i = 0; i < video.size(); ++i)
        videoFeeds.push_back({&video[i], static_cast<jint>(i + 1)});
    for (size_t i = 0; i < audio.size(); ++i)
        audioFeeds.push_back({&audio[i], static_cast<jint>(i + 1)});
    soak(library, "pictures", videoFeeds, pictures, {0, 640, 360});
    soak(library, "frames", audioFeeds, frames, {0, 0, 0});
    jvm.clearLines(); // the registry lines of every reopen
    std::printf("RSS at the end: %.1f MiB\n", residentMiB());
    return 0;
}

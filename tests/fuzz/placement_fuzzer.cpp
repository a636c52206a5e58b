// Picture sizing and placement: fuzzer-chosen target sizes over several initialisations, stream sizes,
// aspect values and colour formats, and Java arrays shorter than, as long as and longer than the picture
// needs, filled through the real fill natives from a stand-in decoder that holds a picture of the decoded
// size. The fake virtual machine ends the run on any region outside an array.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "IppCodecFactory.h"
#include "IppVideoDecoder.h"
#include "fake_jni.h"

extern "C" {
#define QV_NATIVE(name) Java_com_vantrel_qorvista_streaming_media_codec_Tavimbra_##name
jint QV_NATIVE(fillVideoBuffer)(JNIEnv*, jclass, jlong, jintArray, jlong);
jint QV_NATIVE(fillVideoByteBuffer)(JNIEnv*, jclass, jlong, jbyteArray, jlong);
jint QV_NATIVE(getDecodedVideoWidth)(JNIEnv*, jclass, jlong);
jint QV_NATIVE(getDecodedVideoHeight)(JNIEnv*, jclass, jlong);
}

namespace {

// Larger pictures are refused as a failed allocation would be, and so are larger Java arrays: the run stays fast.
const Ipp64u MOST_PIXELS = Ipp64u(1) << 19;
const Ipp64u MOST_ARRAY = Ipp64u(1) << 20;

[[noreturn]] void fail(const char* in_what, Ipp64u in_a, Ipp64u in_b)
{
    std::fprintf(stderr, "%s: %llu, %llu\n", in_what, static_cast<unsigned long long>(in_a),
                 static_cast<unsigned long long>(in_b));
    std::abort();
}

// Initialises as the real decoders do: the stream's sizes, the sizing rule, then one picture of the decoded
// size in the call's format, or none when no picture can take that size (the sizes stay as set).
class StandInDecoder : public Vantrel::IppVideoDecoder {
public:
    void load(Ipp32u in_targetWidth, Ipp32u in_targetHeight, Ipp32u in_encodedWidth, Ipp32u in_encodedHeight,
              Ipp32u in_aspectWidth, Ipp32u in_aspectHeight, UMC::ColorFormat in_format)
    {
        m_encodedWidth = in_encodedWidth;
        m_encodedHeight = in_encodedHeight;
        setDecodingSize(in_targetWidth, in_targetHeight, in_encodedWidth, in_encodedHeight, in_aspectWidth,
                        in_aspectHeight);
        const Ipp64u w = m_decodedWidth, h = m_decodedHeight;
        m_picture.clear();
        m_rgb = in_format == UMC::RGB32;
        if (w == 0 || h == 0 || w * h > MOST_PIXELS)
            return;
        m_picture.resize(m_rgb ? 4 * w * h : w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2), 0x5A);
    }
    // A decoder as new; the picture's memory stays for the next run.
    void reset()
    {
        m_encodedWidth = m_encodedHeight = m_decodedWidth = m_decodedHeight = m_displayWidth = m_displayHeight = 0;
        m_picture.clear();
        m_rgb = true;
    }
    UMC::Status decode(Ipp8u*, Ipp32u, UMC::ColorFormat, Ipp32u, Ipp32u) override
    {
        return UMC::UMC_ERR_NOT_ENOUGH_DATA;
    }
    Ipp8u* getDecodeMemory() override { return m_picture.empty() ? nullptr : m_picture.data(); }
    Ipp32u getDecodeMemorySize() override { return static_cast<Ipp32u>(m_picture.size()); }
    void flushLastDecodeMemory() override { ++m_flushes; }

    bool rgb() const { return m_rgb; }
    unsigned flushes() const { return m_flushes; }

private:
    std::vector<Ipp8u> m_picture;
    bool m_rgb = true;
    unsigned m_flushes = 0;
};

class Input {
public:
    Input(const uint8_t* in_data, size_t in_size) : m_data(in_data), m_size(in_size) {}
    bool left() const { return m_pos < m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // A size: one byte below 128 picks a value sizes often take, else the 4 bytes after it.
    uint32_t size()
    {
        static const uint32_t COMMON[16] = {0,   1,   2,    3,    4,    5,    270,  360,
                                            480, 576, 640,  720,  1000, 1080, 1920, 0xFFFFFFFFu};
        const uint8_t pick = byte();
        return pick < 128 ? COMMON[pick % 16] : u32();
    }
    uint32_t u32()
    {
        uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= uint32_t(byte()) << shift;
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

struct Session {
    qvtest::FakeJvm& jvm;
    StandInDecoder& decoder;
    jlong handle;

    // What getDecodedVideoWidth x getDecodedVideoHeight promise Java: room for every int the fill writes.
    Ipp64u promised() const
    {
        const Ipp64u w = static_cast<Ipp32u>(QV_NATIVE(getDecodedVideoWidth)(jvm.env(), jvm.cls(), handle));
        const Ipp64u h = static_cast<Ipp32u>(QV_NATIVE(getDecodedVideoHeight)(jvm.env(), jvm.cls(), handle));
        return w * h;
    }
};

// The array's length and the size Java states for it, both relative to what the picture needs.
struct Sizes {
    Ipp64u length;
    jlong stated;
};

Sizes chooseSizes(Input& in, Ipp64u in_needed)
{
    const uint8_t mode = in.byte();
    const uint32_t extra = in.u32() % 4096;
    Ipp64u length = in_needed;
    switch (mode % 4) {
    case 0: length = in_needed > 0 ? in_needed - 1 : 0; break;
    case 1: break;
    case 2: length = in_needed + extra; break;
    default: length = extra; break;
    }
    if (length > MOST_ARRAY)
        length = MOST_ARRAY;
    const uint8_t statedMode = in.byte();
    jlong stated = static_cast<jlong>(length);
    if (statedMode % 4 == 1)
        stated -= 1;
    else if (statedMode % 4 == 2)
        stated += 1;
    else if (statedMode % 4 == 3)
        stated = static_cast<jlong>(static_cast<int64_t>(in.u32()) - 0x80000000LL);
    return {length, stated};
}

void fillInts(Session& s, Input& in)
{
    const Ipp64u promised = s.promised();
    const Sizes sizes = chooseSizes(in, promised);
    // One array for every run, sized anew: fresh arrays of megabytes would slow the run down tenfold.
    static qvtest::IntArray array;
    array.data().assign(sizes.length, 0);
    const unsigned flushesBefore = s.decoder.flushes();
    const Ipp64u picture = s.decoder.getDecodeMemorySize() / 4;
    const jint result = QV_NATIVE(fillVideoBuffer)(s.jvm.env(), s.jvm.cls(), s.handle, array.handle(), sizes.stated);
    if (s.decoder.flushes() != flushesBefore + 1)
        fail("the fill did not release the picture", flushesBefore, s.decoder.flushes());
    if (result != 0 && static_cast<Ipp64u>(result) != picture)
        fail("a fill gave neither 0 nor the picture's ints", static_cast<Ipp32u>(result), picture);
    if (result != 0 && static_cast<Ipp64u>(sizes.stated) < picture)
        fail("a fill wrote more ints than stated", picture, static_cast<Ipp64u>(sizes.stated));
    // An RGB32 picture always fits the array Java was promised, unless the display cannot show anything.
    const bool showable = (s.decoder.getDisplayWidth() == 0) == (s.decoder.getDisplayHeight() == 0);
    if (s.decoder.rgb() && picture > 0 && showable && sizes.length == promised &&
        sizes.stated == static_cast<jlong>(promised) && static_cast<Ipp64u>(result) != picture)
        fail("a promised array was refused", promised, static_cast<Ipp32u>(result));
}

void fillBytes(Session& s, Input& in)
{
    const Ipp64u picture = s.decoder.getDecodeMemorySize();
    const Sizes sizes = chooseSizes(in, picture);
    static qvtest::ByteArray array;
    array.data().assign(sizes.length, 0);
    const jint result =
        QV_NATIVE(fillVideoByteBuffer)(s.jvm.env(), s.jvm.cls(), s.handle, array.handle(), sizes.stated);
    if (result != 0 && static_cast<Ipp64u>(result) != picture)
        fail("a byte fill gave neither 0 nor the picture's bytes", static_cast<Ipp32u>(result), picture);
}

void load(StandInDecoder& decoder, Input& in)
{
    const UMC::ColorFormat format = (in.byte() & 1) ? UMC::YUV420 : UMC::RGB32;
    const Ipp32u targetWidth = in.size(), targetHeight = in.size();
    const Ipp32u encodedWidth = in.size(), encodedHeight = in.size();
    const Ipp32u aspectWidth = in.size(), aspectHeight = in.size();
    decoder.load(targetWidth, targetHeight, encodedWidth, encodedHeight, aspectWidth, aspectHeight, format);
}

qvtest::FakeJvm& jvm()
{
    static qvtest::FakeJvm* instance = [] {
        auto* fake = new qvtest::FakeJvm;
        global_cached_jvm = fake->vm();
        return fake;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static StandInDecoder decoder;
    decoder.reset();
    Session session{jvm(), decoder, static_cast<jlong>(reinterpret_cast<uintptr_t>(
                                        static_cast<Vantrel::IppVideoDecoder*>(&decoder)))};
    Input in(data, size);
    for (int op = 0; op < 64 && in.left(); ++op) {
        switch (in.byte() % 3) {
        case 0: load(decoder, in); break;
        case 1: fillInts(session, in); break;
        default: fillBytes(session, in); break;
        }
    }
    session.jvm.forgetAll();
    return 0;
}

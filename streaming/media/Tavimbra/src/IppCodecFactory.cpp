/*
 * Maps a codec identifier, received from Java as a byte array, to one decoder class and returns
 * that decoder already initialised with a logger and the caller's instance id. findTemplate
 * searches aoCodecTemplates in row order, comparing each row's identifier as a prefix of the
 * bytes. createDecoder holds the Java array's elements only for that search.
 */
#include "IppCodecFactory.h"

#include <cstring>

#include "IppAudioDecoderAAC.h"
#include "IppAudioDecoderAC3.h"
#include "IppAudioDecoderMPG.h"
#include "IppVideoDecoderH264.h"
#include "IppVideoDecoderMPEG2.h"
#include "IppVideoDecoderMPEG4.h"

// Search order is row order. A row without a create function matches but yields no decoder.
IppFactoryTemplate aoCodecTemplates[6] = {
    {"Vantrel Video Codec H264", Vantrel::IppVideoDecoderH264::pucCodecGuid, Vantrel::IppVideoDecoderH264::create},
    {"Vantrel Video Codec MPEG4", Vantrel::IppVideoDecoderMPEG4::pucCodecGuid, Vantrel::IppVideoDecoderMPEG4::create},
    {"Vantrel Video Codec MPEG2", Vantrel::IppVideoDecoderMPEG2::pucCodecGuid, Vantrel::IppVideoDecoderMPEG2::create},
    {"Vantrel Audio Codec AAC", Vantrel::IppAudioDecoderAAC::pucCodecGuid, Vantrel::IppAudioDecoderAAC::create},
    {"Vantrel Audio Codec MPG", Vantrel::IppAudioDecoderMPG::pucCodecGuid, Vantrel::IppAudioDecoderMPG::create},
    {"Vantrel Audio Codec AC3", Vantrel::IppAudioDecoderAC3::pucCodecGuid, Vantrel::IppAudioDecoderAC3::create},
};
// Must equal the row count of aoCodecTemplates, since findTemplate uses it as its loop bound.
Ipp32u uiCodecTemplates = 6;

// Written by JNI_OnLoad; lives here so the factory links without the JNI bridge.
JavaVM* global_cached_jvm = nullptr;

namespace Vantrel {

namespace {

// The row whose identifier starts the array, or null. Never reads past the array.
const IppFactoryTemplate* findTemplate(const jbyte* in_bytes, jsize in_length)
{
    for (Ipp32u row = 0; row < uiCodecTemplates; ++row) {
        const IppFactoryTemplate& candidate = aoCodecTemplates[row];
        const size_t guidLength = std::strlen(reinterpret_cast<const char*>(candidate.pucCodecGuid));
        // This is a prefix match: bytes behind the identifier still match, while an array shorter
        // than the identifier never does.
        if (static_cast<size_t>(in_length) >= guidLength &&
            std::memcmp(in_bytes, candidate.pucCodecGuid, guidLength) == 0)
            return &candidate;
    }
    return nullptr;
}

} // namespace

IppCodec::ptr IppCodecFactory::createDecoder(JNIEnv* poEnv, jclass, jint uiInstanceId, jbyteArray aucCodecId)
{
    IppCodec::ptr result;
    if (aucCodecId == nullptr)
        return result;
    const jsize length = poEnv->GetArrayLength(aucCodecId);
    jbyte* bytes = poEnv->GetByteArrayElements(aucCodecId, nullptr);
    if (bytes == nullptr) {
        // A null result comes with a pending Java exception; clearing it lets the method return an
        // empty pointer instead.
        poEnv->ExceptionClear();
        return result;
    }
    const IppFactoryTemplate* row = findTemplate(bytes, length);
    // JNI_ABORT releases the elements without copying anything back, as the bytes were only read.
    poEnv->ReleaseByteArrayElements(aucCodecId, bytes, JNI_ABORT);

    if (row == nullptr || row->fnctIppCodecFactory == nullptr)
        return result;
    result = row->fnctIppCodecFactory();
    if (result)
        result->init(JNILogger::create(global_cached_jvm), uiInstanceId);
    return result;
}

} // namespace Vantrel

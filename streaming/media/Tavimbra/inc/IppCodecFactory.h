// Turns a codec identifier from Java into a new, initialised decoder.
#pragma once

#include <jni.h>

#include "IppCodec.h"
#include "ipp_core.h"

namespace Vantrel {

class IppCodecFactory {
public:
    IppCodecFactory() = delete;

    // Empty result when no codec matches the first bytes of aucCodecId.
    static IppCodec::ptr createDecoder(JNIEnv* poEnv, jclass poClass, jint uiInstanceId, jbyteArray aucCodecId);
};

} // namespace Vantrel

struct IppFactoryTemplate {
    const char* pucCodecName;
    const unsigned char* pucCodecGuid;
    Vantrel::IppCodec::ptr (*fnctIppCodecFactory)();
};

extern IppFactoryTemplate aoCodecTemplates[6];
extern Ipp32u uiCodecTemplates;

// Set by JNI_OnLoad; every logger the factory builds sends through it.
extern JavaVM* global_cached_jvm;

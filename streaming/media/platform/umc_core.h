// Statuses, colour formats and the scope lock of the codec platform.
#pragma once

#include "ipp_core.h"
#include "vm_core.h"

namespace UMC {

typedef Ipp32s Status;

enum {
    UMC_OK = 0,
    UMC_ERR_FAILED = -999,
    UMC_ERR_NOT_INITIALIZED = -998,
    UMC_ERR_NOT_ENOUGH_DATA = -996,
    UMC_ERR_NULL_PTR = -995,
    UMC_ERR_INIT = -899,
    UMC_ERR_NOT_ENOUGH_BUFFER = -896,
    UMC_ERR_INVALID_PARAMS = -885,
    UMC_ERR_ALLOC = -883,
    UMC_ERR_INVALID_STREAM = -881,
    UMC_ERR_UNSUPPORTED = -879
};

enum ColorFormat {
    YUV420 = 5,
    RGB32 = 11
};

enum InterlaceType {
    PROGRESSIVE = 0,
    INTERLEAVED_TOP_FIELD_FIRST = 2,
    INTERLEAVED_BOTTOM_FIELD_FIRST = 3
};

// Locks only a valid mutex and unlocks only what it locked.
class AutomaticMutex {
public:
    explicit AutomaticMutex(vm_mutex& mutex) : m_mutex(mutex), m_locked(vm_mutex_lock(&mutex) == UMC_OK) {}
    ~AutomaticMutex()
    {
        if (m_locked)
            vm_mutex_unlock(&m_mutex);
    }
    AutomaticMutex(const AutomaticMutex&) = delete;
    AutomaticMutex& operator=(const AutomaticMutex&) = delete;

private:
    vm_mutex& m_mutex;
    bool m_locked;
};

} // namespace UMC

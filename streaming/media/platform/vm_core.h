// Portability layer: monotonic microsecond ticks and a recursive mutex.
#pragma once

#include <pthread.h>

#include <atomic>

#include "ipp_core.h"

typedef Ipp64s vm_tick;

// Microseconds of a monotonic clock.
vm_tick vm_time_get_tick();
// Ticks per second: 1000000.
vm_tick vm_time_get_frequency();

// Zero-initialised (a static one) it is not valid. Threads that take the mutex read the flag while another
// may be creating it, so the flag is atomic and publishes the handle it guards.
struct vm_mutex {
    pthread_mutex_t handle;
    std::atomic<int> is_valid;
};

// Status values as in the codec layer: 0, -999 (failed), -995 (null pointer).
int vm_mutex_init(vm_mutex* mutex);
int vm_mutex_lock(vm_mutex* mutex);
void vm_mutex_unlock(vm_mutex* mutex);
void vm_mutex_destroy(vm_mutex* mutex);
int vm_mutex_is_valid(const vm_mutex* mutex);
void vm_mutex_set_invalid(vm_mutex* mutex);

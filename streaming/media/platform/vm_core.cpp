/*
 * Monotonic microsecond ticks come from clock_gettime, and vm_mutex wraps a recursive pthread
 * mutex behind an atomic flag. While that flag is 0, lock returns UMC_ERR_NOT_INITIALIZED and
 * unlock and destroy do nothing.
 */
#include "vm_core.h"

#include <ctime>

#include "umc_core.h"

vm_tick vm_time_get_tick()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are scaled to microseconds and nanoseconds divided down: 3 s and 2,500,000 ns give
    // 3,002,500.
    return static_cast<vm_tick>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

vm_tick vm_time_get_frequency() { return 1000000; }

int vm_mutex_init(vm_mutex* mutex)
{
    if (mutex == nullptr)
        return UMC::UMC_ERR_NULL_PTR;
    // A second init on a live mutex releases the old handle first; on a zero-initialised one the
    // flag is 0, so this does nothing.
    vm_mutex_destroy(mutex);
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return UMC::UMC_ERR_FAILED;
    int rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (rc == 0)
        rc = pthread_mutex_init(&mutex->handle, &attr);
    pthread_mutexattr_destroy(&attr);
    // The release pairs with the acquire in vm_mutex_is_valid, so a thread that sees 1 also sees
    // the initialised handle.
    mutex->is_valid.store(rc == 0 ? 1 : 0, std::memory_order_release);
    return rc == 0 ? UMC::UMC_OK : UMC::UMC_ERR_FAILED;
}

int vm_mutex_lock(vm_mutex* mutex)
{
    if (!vm_mutex_is_valid(mutex))
        return UMC::UMC_ERR_NOT_INITIALIZED;
    return pthread_mutex_lock(&mutex->handle) == 0 ? UMC::UMC_OK : UMC::UMC_ERR_FAILED;
}

void vm_mutex_unlock(vm_mutex* mutex)
{
    if (vm_mutex_is_valid(mutex))
        pthread_mutex_unlock(&mutex->handle);
}

void vm_mutex_destroy(vm_mutex* mutex)
{
    if (vm_mutex_is_valid(mutex)) {
        pthread_mutex_destroy(&mutex->handle);
        mutex->is_valid.store(0, std::memory_order_release);
    }
}

int vm_mutex_is_valid(const vm_mutex* mutex)
{
    return mutex != nullptr && mutex->is_valid.load(std::memory_order_acquire) != 0;
}

void vm_mutex_set_invalid(vm_mutex* mutex)
{
    if (mutex != nullptr)
        mutex->is_valid.store(0, std::memory_order_release);
}

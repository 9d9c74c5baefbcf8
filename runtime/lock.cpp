/*
 * A heap cell holding a mutex, a condition variable and a count implements the binary semaphore.
 * Acquire waits for a count of 1 and zeroes it, and release restores it.
 */
#include "runtime/lock.h"

#include <condition_variable>
#include <mutex>
#include <new>

namespace rt {

struct LockCell {
    std::mutex mutex;
    std::condition_variable available;
    int count = 1;
};

RuntimeLock lock_create() { return new (std::nothrow) LockCell; }

void lock_destroy(RuntimeLock lock) { delete lock; }

void lock_acquire(RuntimeLock lock) {
    if (lock == nullptr) return;
    std::unique_lock guard(lock->mutex);
    lock->available.wait(guard, [lock] { return lock->count > 0; });
    lock->count = 0;
}

void lock_release(RuntimeLock lock) {
    if (lock == nullptr) return;
    {
        std::lock_guard guard(lock->mutex);
        // Assigning 1 instead of incrementing is what drops a release beyond the maximum.
        lock->count = 1;
    }
    lock->available.notify_one();
}

}  // namespace rt

// RuntimeLock: a binary semaphore (count 1, maximum 1) on the heap.
//
// Unlike a mutex it may be released by a thread other than the one that
// acquired it: the window's thread posts screen events while the program's
// thread may hold the queue. Every operation accepts a null lock and then does
// nothing, so a failed lock_create leaves its user running without a lock.
#pragma once

namespace rt {

struct LockCell;
using RuntimeLock = LockCell*;

// A new lock, or null when memory runs out.
RuntimeLock lock_create();
void lock_destroy(RuntimeLock lock);
// Waits without time-out until the count is 1, then takes it.
void lock_acquire(RuntimeLock lock);
// Releases one count; a release beyond the maximum of 1 is dropped.
void lock_release(RuntimeLock lock);

}  // namespace rt

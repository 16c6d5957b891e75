#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>

#include "core/collection/TList.h"
#include "core/concurrency/ConditionVar.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"

namespace Core {

// The capacity of a queue without a limit.
constexpr uint64_t NO_LIMIT = ~uint64_t(0);

// Counted objects in a fixed number of levels, each first in, first out;
// level 0 is served first. The queue holds one reference per entry and hands
// it to the taker. Any number of threads may enqueue and dequeue.
class PriorityQueue : public Object {
public:
    // Levels 0 .. maxPriority - 1; capacity counts all levels together.
    PriorityQueue(uint64_t maxObjectCount, int32_t maxPriority);
    ~PriorityQueue() override;

    // Appends at the tail of the level, taking a reference. "queue_full" at
    // capacity; "null_object" or "invalid_arg" for a null object or a level
    // the queue does not have (after an assertion report).
    Ref<Exception> enqueue(Object* object, int32_t priority);
    // The same without waking a sleeping taker: for a caller that runs the
    // queue's work itself, or wakes the taker later (wake).
    Ref<Exception> enqueueQuietly(Object* object, int32_t priority);
    // The head of the first non-empty level, with its reference. Waits at most
    // timeout ms for each wake-up (WAIT_FOREVER: without limit); an empty
    // queue gives "semaphore_timeout" and a null object.
    Ref<Exception> dequeue(Ref<Object>& object, int32_t timeout);
    // The head, with its reference, if there is one and keep (when given)
    // does not hold for it; never waits. kept (when given) tells whether
    // keep left an object in place.
    bool tryDequeue(Ref<Object>& object, bool (*keep)(const Object*) = nullptr, bool* kept = nullptr);
    // Whether an object is queued, looked at under the lock.
    bool hasWork() const;
    // Waits until the queue holds an object, taking none: a moment's spin,
    // then a sleep of at most timeout ms for each wake-up (WAIT_FOREVER:
    // without limit). False when the time passed with the queue empty.
    bool waitForWork(int32_t timeout);
    // Wakes one sleeping taker, if any; a taker about to sleep on an older
    // sequence (waitForWake) does not.
    void wake();
    // The count of enqueues and wakes so far, for waitForWake.
    int32_t wakeSequence() const { return m_wakeSeq.load(std::memory_order_seq_cst); }
    // Sleeps until an enqueue or wake after wakeSequence() gave seq, at most
    // timeout ms (WAIT_FOREVER: without limit), whatever the queue holds.
    bool waitForWake(int32_t seq, int32_t timeout) { return sleep(seq, timeout); }
    // Takes out every entry of the object, dropping their references.
    void remove(Object* object);

    // Momentary values, read without the lock.
    uint64_t getObjectCount(uint32_t priority) const;
    uint64_t getTotalCount() const { return m_totalCount.load(std::memory_order_relaxed); }
    uint64_t getHiWatermark() const { return m_hiWatermark.load(std::memory_order_relaxed); }
    uint64_t getMaxObjectCount() const { return m_maxObjectCount; }
    int32_t getMaxPriority() const { return m_maxPriority; }

    void streamOut(std::ostream& out, Format format, int indent) const override;
    virtual void streamJson(std::ostream& out, int indent, bool header) const;

private:
    Ref<Exception> add(Object* object, int32_t priority, bool wakeTaker);
    // The head under the lock; false when empty.
    bool takeLocked(Ref<Object>& object, bool (*keep)(const Object*) = nullptr);
    // Waits until the queue holds an object, taking it into take when given;
    // false when the time passed.
    bool waitAndTake(int32_t timeout, Ref<Object>* take);
    // One sleep of a taker that found the queue empty at seq.
    bool sleep(int32_t seq, int32_t timeout);

    struct Level {
        TList<Object*> m_list;
        std::atomic<uint64_t> m_objectCount{0};
    };

    Level* m_queueArray;
    // Raised after each enqueue; takers sleep on it while the queue is empty.
    std::atomic<int32_t> m_wakeSeq;
    // Takers asleep (or about to be): an enqueue without any makes no
    // system call.
    std::atomic<int32_t> m_sleepers;
    Ref<Mutex> m_lock;
    const uint64_t m_maxObjectCount;
    const int32_t m_maxPriority;
    std::atomic<uint64_t> m_totalCount;
    std::atomic<uint64_t> m_hiWatermark;
};

}  // namespace Core

#include "core/model/PriorityQueue.h"

#include <ostream>
#include <sstream>
#include <string>

#include "core/concurrency/Futex.h"
#include "core/concurrency/SpinWait.h"
#include "core/lang/CoreErrors.h"

namespace Core {

PriorityQueue::PriorityQueue(uint64_t maxObjectCount, int32_t maxPriority)
    : m_queueArray(nullptr),
      m_wakeSeq(0),
      m_sleepers(0),
      m_maxObjectCount(maxObjectCount),
      m_maxPriority(maxPriority),
      m_totalCount(0),
      m_hiWatermark(0) {
    XQ_ASSERT(maxObjectCount == NO_LIMIT || maxObjectCount > 0);
    XQ_ASSERT(maxPriority > 0);
    // A queue without levels keeps none and refuses every object.
    if (maxPriority > 0) m_queueArray = new Level[maxPriority];
    m_lock = new Mutex();
}

PriorityQueue::~PriorityQueue() {
    for (int32_t level = 0; level < m_maxPriority; ++level)
        for (Object* object : m_queueArray[level].m_list) object->destroy();
    delete[] m_queueArray;
    m_lock = nullptr;
}

Ref<Exception> PriorityQueue::enqueue(Object* object, int32_t priority) { return add(object, priority, true); }

Ref<Exception> PriorityQueue::enqueueQuietly(Object* object, int32_t priority) {
    return add(object, priority, false);
}

Ref<Exception> PriorityQueue::add(Object* object, int32_t priority, bool wakeTaker) {
    if (object == nullptr) {
        assertionReport(XQ_FILE, __LINE__, "enqueue", "object != __null", false, 0);
        return XQ_ERROR(CoreErrors::NULL_OBJECT, StringValue());
    }
    // Compared as unsigned so that a negative level is out of range too.
    if (static_cast<uint32_t>(priority) >= static_cast<uint32_t>(m_maxPriority) ||
        m_maxPriority <= 0) {
        assertionReport(XQ_FILE, __LINE__, "enqueue", "priority < m_maxPriority", false, 0);
        std::ostringstream msg;
        msg << "priority=" << priority << ", levels=" << m_maxPriority;
        return XQ_ERROR(CoreErrors::INVALID_ARG, StringValue(msg.str()));
    }
    bool queued = false;
    // Kept alive for the signal below: the taker may drop the last reference.
    Ref<PriorityQueue> self = Ref<PriorityQueue>::share(this);
    {
        LockGuard guard(m_lock.get());
        const uint64_t total = m_totalCount.load(std::memory_order_relaxed);
        if (m_maxObjectCount == NO_LIMIT || total < m_maxObjectCount) {
            object->addRef();
            Level& level = m_queueArray[priority];
            level.m_list.push_back(object);
            level.m_objectCount.store(level.m_objectCount.load(std::memory_order_relaxed) + 1,
                                      std::memory_order_relaxed);
            m_totalCount.store(total + 1, std::memory_order_relaxed);
            if (total + 1 > m_hiWatermark.load(std::memory_order_relaxed))
                m_hiWatermark.store(total + 1, std::memory_order_relaxed);
            queued = true;
        }
    }
    if (queued) {
        // Woken after the unlock: a taker woken while the lock is still held
        // would only sleep again on the lock. The sequence moves before the
        // sleepers are looked at, and a taker counts itself before it looks
        // at the sequence, so one of the two sees the other.
        m_wakeSeq.fetch_add(1, std::memory_order_seq_cst);
        if (wakeTaker && m_sleepers.load(std::memory_order_seq_cst) > 0) Futex::wake(&m_wakeSeq, 1);
        return nullptr;
    }
    std::ostringstream msg;
    msg << "Object limit reached, limit=" << m_maxObjectCount;
    return XQ_ERROR(CoreErrors::QUEUE_FULL, StringValue(msg.str()));
}

Ref<Exception> PriorityQueue::dequeue(Ref<Object>& object, int32_t timeout) {
    object = nullptr;
    if (waitAndTake(timeout, &object)) return nullptr;
    return XQ_ERROR(CoreErrors::SEMAPHORE_TIMEOUT, StringValue());
}

bool PriorityQueue::waitForWork(int32_t timeout) { return waitAndTake(timeout, nullptr); }

bool PriorityQueue::waitAndTake(int32_t timeout, Ref<Object>* take) {
    // An actor that waits without a limit looks for its next object a moment
    // before it sleeps: under a steady flow the next one is usually there.
    if (timeout == WAIT_FOREVER && m_totalCount.load(std::memory_order_relaxed) == 0)
        (void)SpinWait::until([this] { return m_totalCount.load(std::memory_order_relaxed) > 0; });
    bool woken = true;
    for (;;) {
        int32_t seq;
        {
            LockGuard guard(m_lock.get());
            if (take ? takeLocked(*take) : m_totalCount.load(std::memory_order_relaxed) > 0) return true;
            // Read under the lock that found the queue empty: an enqueue
            // after this moves it, and the sleep below does not start.
            seq = m_wakeSeq.load(std::memory_order_relaxed);
        }
        // Each wake-up gets the whole time-out again; a lapsed one still
        // looks at the queue once more.
        if (!woken || timeout == 0) return false;
        woken = sleep(seq, timeout);
    }
}

bool PriorityQueue::tryDequeue(Ref<Object>& object, bool (*keep)(const Object*), bool* kept) {
    object = nullptr;
    if (kept) *kept = false;
    if (m_totalCount.load(std::memory_order_relaxed) == 0) return false;
    LockGuard guard(m_lock.get());
    if (takeLocked(object, keep)) return true;
    if (kept) *kept = m_totalCount.load(std::memory_order_relaxed) > 0;
    return false;
}

bool PriorityQueue::hasWork() const {
    LockGuard guard(m_lock.get());
    return m_totalCount.load(std::memory_order_relaxed) > 0;
}

void PriorityQueue::wake() {
    m_wakeSeq.fetch_add(1, std::memory_order_seq_cst);
    if (m_sleepers.load(std::memory_order_seq_cst) > 0) Futex::wake(&m_wakeSeq, 1);
}

bool PriorityQueue::takeLocked(Ref<Object>& object, bool (*keep)(const Object*)) {
    for (int32_t priority = 0; priority < m_maxPriority; ++priority) {
        Level& level = m_queueArray[priority];
        if (level.m_objectCount.load(std::memory_order_relaxed) == 0) continue;
        if (keep && keep(level.m_list.front())) return false;
        object = level.m_list.front();  // the entry's reference moves out
        level.m_list.pop_front();
        level.m_objectCount.store(level.m_objectCount.load(std::memory_order_relaxed) - 1,
                                  std::memory_order_relaxed);
        m_totalCount.store(m_totalCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        return true;
    }
    return false;
}

bool PriorityQueue::sleep(int32_t seq, int32_t timeout) {
    bool woken = true;
    m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    if (m_wakeSeq.load(std::memory_order_seq_cst) == seq) woken = Futex::wait(&m_wakeSeq, seq, timeout);
    m_sleepers.fetch_sub(1, std::memory_order_relaxed);
    return woken;
}

void PriorityQueue::remove(Object* object) {
    LockGuard guard(m_lock.get());
    for (int32_t priority = 0; priority < m_maxPriority; ++priority) {
        Level& level = m_queueArray[priority];
        for (TList<Object*>::Iter it = level.m_list.begin(); it != level.m_list.end();) {
            if (*it != object) {
                ++it;
                continue;
            }
            it = level.m_list.erase(it);
            level.m_objectCount.store(level.m_objectCount.load(std::memory_order_relaxed) - 1,
                                      std::memory_order_relaxed);
            m_totalCount.store(m_totalCount.load(std::memory_order_relaxed) - 1,
                               std::memory_order_relaxed);
            object->destroy();
        }
    }
}

uint64_t PriorityQueue::getObjectCount(uint32_t priority) const {
    if (priority >= static_cast<uint32_t>(m_maxPriority) || m_maxPriority <= 0) {
        assertionReport(XQ_FILE, __LINE__, __func__, "priority < m_maxPriority", false, 0);
        return 0;
    }
    return m_queueArray[priority].m_objectCount.load(std::memory_order_relaxed);
}

void PriorityQueue::streamOut(std::ostream& out, Format format, int indent) const {
    if (format == FORMAT_JSON) {
        streamJson(out, indent, true);
        return;
    }
    writeIndent(out, indent);
    out << "<PriorityQueue>\n";
    writeIndent(out, indent);
    out << "\t<object_max> " << m_maxObjectCount << " </object_max>\n";
    writeIndent(out, indent);
    out << "\t<priority_max> " << m_maxPriority << " </priority_max>\n";
    writeIndent(out, indent);
    out << "\t<object_cnt> " << getTotalCount() << " </object_cnt>\n";
    writeIndent(out, indent);
    out << "\t<hi_watermark> " << getHiWatermark() << " </hi_watermark>\n";
    writeIndent(out, indent);
    out << "</PriorityQueue>";
}

void PriorityQueue::streamJson(std::ostream& out, int indent, bool header) const {
    const std::string outer(4 * indent, ' ');
    const std::string inner(4 * (indent + 1), ' ');
    if (header) out << outer << "\"PriorityQueue\": {\n";
    out << inner << "\"object_max\": " << m_maxObjectCount << ",\n";
    out << inner << "\"priority_max\": " << m_maxPriority << ",\n";
    out << inner << "\"object_cnt\": " << getTotalCount() << ",\n";
    out << inner << "\"hi_watermark\": " << getHiWatermark() << "\n";
    out << outer << "}";
}

}  // namespace Core

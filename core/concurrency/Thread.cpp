#include "core/concurrency/Thread.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <ostream>
#include <sstream>

#include "core/system/Log.h"
#include "core/lang/CoreErrors.h"

namespace Core {

Mutex& Thread::m_lock = *new Mutex();
THashMap<uint64_t, Ref<Thread>>* const Thread::m_threads = new THashMap<uint64_t, Ref<Thread>>();

Thread::Thread()
    : m_runnable(nullptr), m_id(0), m_state(IDLE), m_detached(true), m_joined(false) {}

Thread::~Thread() {
    XQ_ASSERT(m_state != RUNNING);
    LockGuard guard(m_lock);
    detachLocked("~Thread");
}

// A thread that has been joined is gone and must not be detached again.
void Thread::detachLocked(const char* function) {
    if (m_detached || m_joined) return;
    int error = pthread_detach(static_cast<pthread_t>(m_id.load()));
    XQ_CHECK_ERROR(function, error);
    m_detached = true;
}

Ref<Exception> Thread::start(uint32_t stackSize, uint32_t /*priority*/) {
    LockGuard guard(m_lock);
    if (m_state == RUNNING) return XQ_ERROR(CoreErrors::THREAD_ALREADY_ACTIVE, StringValue());
    // A previous run that nobody joined or detached would otherwise be lost.
    detachLocked("start");

    pthread_attr_t attr;
    int error = pthread_attr_init(&attr);
    XQ_CHECK_ERROR("start", error);
    error = pthread_attr_setstacksize(&attr, stackSize);
    XQ_CHECK_ERROR("start", error);
    pthread_t id;
    error = pthread_create(&id, &attr, &Thread::enterThread, this);
    XQ_CHECK_ERROR("start", error);
    int destroyError = pthread_attr_destroy(&attr);
    XQ_CHECK_ERROR("start", destroyError);
    if (error != 0) {
        // Nothing runs: leave the object idle and unregistered, so that nobody
        // waits for a body that never comes.
        std::ostringstream msg;
        msg << "pthread_create error=" << error;
        return XQ_ERROR(CoreErrors::CREATE_THREAD_FAILURE, StringValue(msg.str()));
    }

    // The new thread finds its entry only after this lock is released.
    m_id = static_cast<uint64_t>(id);
    m_detached = false;
    m_joined = false;
    m_state = RUNNING;
    m_threads->insert(static_cast<uint64_t>(id), Ref<Thread>::share(this));
    return nullptr;
}

void* Thread::enterThread(void* arg) {
    Thread* thread = static_cast<Thread*>(arg);
    if (thread->m_runnable)
        thread->m_runnable->run();
    else
        thread->run();
    thread->cleanup();
    return nullptr;
}

void Thread::cleanup() {
    XQ_ASSERT(thisThread() == this);
    m_state = STOPPED;
    Ref<Thread> self;  // dropped after the lock: it may be the last reference
    {
        LockGuard guard(m_lock);
        THashMap<uint64_t, Ref<Thread>>::Iter it;
        m_threads->find(it, thisThreadId());
        if (it.isEnd()) {
            assertionReport(XQ_FILE, __LINE__, "cleanup", "threadIter != m_threads->end()", false,
                            0);
        } else {
            self = it.value();
            m_threads->erase(it);
        }
    }
}

Ref<Exception> Thread::join() {
    if (m_detached || m_joined) {
        std::ostringstream msg;
        msg << "pthread_join error=" << EINVAL;
        return XQ_ERROR(CoreErrors::OS_ERROR, StringValue(msg.str()));
    }
    int error = pthread_join(static_cast<pthread_t>(m_id.load()), nullptr);
    if (error != 0) {
        std::ostringstream msg;
        msg << "pthread_join error=" << error;
        return XQ_ERROR(CoreErrors::OS_ERROR, StringValue(msg.str()));
    }
    m_joined = true;
    return nullptr;
}

void Thread::detach() {
    LockGuard guard(m_lock);
    detachLocked("detach");
}

Ref<Exception> Thread::stop() { return nullptr; }

void Thread::run() {}

void Thread::sleep(int ms) {
    if (ms < 0) {
        XQ_ASSERT(ms >= 0);
        return;
    }
    struct timespec left;
    left.tv_sec = ms / 1000;
    left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    struct timespec rest;
    while (nanosleep(&left, &rest) != 0) {
        if (errno != EINTR) {
            // Only a bad argument fails otherwise; retrying would never end.
            assertionReport(XQ_FILE, __LINE__, "sleep", "errno == EINTR", true, errno);
            return;
        }
        left = rest;
    }
}

Thread* Thread::thisThread() {
    LockGuard guard(m_lock);
    Ref<Thread>* found = m_threads->find(thisThreadId());
    return found ? found->get() : nullptr;
}

uint64_t Thread::thisThreadId() { return static_cast<uint64_t>(pthread_self()); }

int32_t Thread::getPriority() const {
    if (m_state != RUNNING) return -1;
    int policy = 0;
    struct sched_param param;
    int error = pthread_getschedparam(static_cast<pthread_t>(m_id.load()), &policy, &param);
    XQ_CHECK_ERROR("getPriority", error);
    return error == 0 ? param.sched_priority : -1;
}

Ref<Exception> Thread::changePriority(int priority) {
    if (m_state != RUNNING) {
        std::ostringstream msg;
        msg << "state=" << m_state.load();
        return XQ_ERROR(CoreErrors::BAD_STATE, StringValue(msg.str()));
    }
    const pthread_t id = static_cast<pthread_t>(m_id.load());
    int policy = 0;
    struct sched_param param;
    int error = pthread_getschedparam(id, &policy, &param);
    XQ_CHECK_ERROR("changePriority", error);
    const int maxPriority = sched_get_priority_max(policy);
    const int minPriority = sched_get_priority_min(policy);
    if (priority > maxPriority) {
        XQ_LOG(StringValue::getEmptyString(), LogDefs::WARNING,
               "priority(" << priority << ") greater than max, setting to max " << maxPriority);
        priority = maxPriority;
    } else if (priority < minPriority) {
        XQ_LOG(StringValue::getEmptyString(), LogDefs::WARNING,
               "priority(" << priority << ") less than min, setting to min " << minPriority);
        priority = minPriority;
    }
    param.sched_priority = priority;
    error = pthread_setschedparam(id, policy, &param);
    if (error != 0) {
        std::ostringstream msg;
        msg << "error=" << error;
        return XQ_ERROR(CoreErrors::PERMISSION_DENIED, StringValue(msg.str()));
    }
    return nullptr;
}

const char* Thread::getStateAsString(State state) {
    switch (state) {
        case IDLE:
            return "idle";
        case RUNNING:
            return "running";
        case STOPPED:
            return "stopped";
    }
    return "unknown_state";
}

TMap<uint64_t, Ref<Thread>> Thread::dumpThreads() {
    TMap<uint64_t, Ref<Thread>> threads;
    LockGuard guard(m_lock);
    for (THashMapPair<uint64_t, Ref<Thread>>& entry : *m_threads)
        threads.insert(entry.m_key, entry.m_value);
    return threads;
}

void Thread::streamJson(std::ostream& out, int indent, bool header) const {
    std::string outer(4 * indent, ' ');
    std::string inner(4 * (indent + 1), ' ');
    out << outer;
    if (header) out << "\"Thread\": ";
    out << "{\n";
    const uint64_t id = m_id.load();
    const State state = getState();
    out << inner << "\"thread_id\": " << id << ",\n";
    out << inner << "\"hex_id\": \"" << std::hex << id << std::dec << "\",\n";
    out << inner << "\"thread_name\": \"" << m_name << "\",\n";
    out << inner << "\"state\": \"" << getStateAsString(state) << "\",\n";
    out << inner << "\"is_detached\": " << (m_detached ? "true" : "false") << ",\n";
    out << inner << "\"priority\": ";
    if (state == RUNNING)
        out << getPriority();
    else
        out << "null";
    out << ",\n";
    std::ostringstream runnable;
    if (m_runnable) m_runnable->streamJson(runnable, indent + 1, true);
    if (runnable.tellp() > 0)
        out << runnable.str();
    else
        out << inner << "\"PriorityQueue\": null";
    out << "\n" << outer << "}";
}

void Thread::streamOut(std::ostream& out, Format format, int indent) const {
    if (format == FORMAT_JSON) {
        streamJson(out, indent, true);
        return;
    }
    const State state = getState();
    writeIndent(out, indent);
    out << "<Thread>\n";
    writeIndent(out, indent);
    out << "\t<state> " << static_cast<int32_t>(state) << " </state>\n";
    writeIndent(out, indent);
    out << "\t<is_detached> " << (m_detached ? 1 : 0) << " < /is_detached>\n";
    if (state == RUNNING) {
        writeIndent(out, indent);
        out << "\t<thread_id> " << m_id.load() << " </thread_id>\n";
        writeIndent(out, indent);
        out << "\t<priority> " << getPriority() << " </priority>\n";
    }
    if (m_runnable) m_runnable->streamRunnable(out, format, indent + 1);
    out << "\n";
    writeIndent(out, indent);
    out << "</Thread>";
}

}  // namespace Core

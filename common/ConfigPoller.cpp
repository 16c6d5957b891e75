#include "common/ConfigPoller.h"

#include <chrono>
#include <sstream>

#include "core/concurrency/Lock.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/ObjectProfiler.h"
#include "core/system/Log.h"
#include "core/system/Process.h"

const int32_t ConfigPoller::FIRST_DELAY = 2000;
const int32_t ConfigPoller::INTERVAL = 10000;
const uint32_t ConfigPoller::STACK_SIZE = 1048576;
const char* const ConfigPoller::THREAD_NAME = "Common";

namespace {
const Core::StringValue MODULE("common");
}

ConfigPoller::ConfigPoller(Client* client, const Core::StringValue& path, int32_t firstDelay,
                           int32_t interval)
    : m_client(client),
      m_path(path),
      m_firstDelay(firstDelay),
      m_interval(interval),
      m_pidText(std::to_string(static_cast<uint64_t>(Core::Process::getProcessId()))),
      m_wake(new Core::Semaphore(0)),
      m_lock(new Core::Mutex()),
      m_started(false),
      m_stopping(false),
      m_running(false),
      m_cycles(0) {}

ConfigPoller::~ConfigPoller() { stop(); }

Core::Ref<Core::Exception> ConfigPoller::start() {
    Core::LockGuard guard(m_lock.get());
    if (m_started) return XQ_ERROR(Core::CoreErrors::THREAD_ALREADY_ACTIVE, Core::StringValue());
    Core::Ref<Core::Thread> thread(new Core::Thread());
    thread->setRunnable(this);
    thread->setName(THREAD_NAME);
    m_running = true;
    Core::Ref<Core::Exception> err = thread->start(STACK_SIZE, Core::Thread::PRIORITY_NORMAL);
    if (err) {
        m_running = false;
        return XQ_TRACE(err);
    }
    m_started = true;
    m_thread = thread;
    return nullptr;
}

void ConfigPoller::stop() {
    Core::Ref<Core::Thread> thread;
    {
        Core::LockGuard guard(m_lock.get());
        thread = m_thread;
        m_thread = nullptr;
    }
    if (!thread) return;
    m_stopping = true;
    m_wake->give();
    Core::Ref<Core::Exception> err = thread->join();
    if (err) Core::Log::writeError(err);
}

bool ConfigPoller::isRunning() const { return m_running.load(); }

bool ConfigPoller::pause(int32_t ms) {
    if (m_stopping) return false;
    // Only stop() gives the semaphore.
    return !m_wake->tryTake(ms < 0 ? 0 : ms);
}

void ConfigPoller::run() {
    bool going = pause(m_firstDelay);
    while (going) {
        if (Core::ObjectProfiler::instance()->isProfiling()) {
            std::ostringstream dump;
            Core::ObjectProfiler::instance()->streamOut(dump, Core::FORMAT_COMPACT, 0);
            XQ_LOG(MODULE, Core::LogDefs::FINEST, dump.str());
        }
        pollOnce();
        m_client->afterPoll();
        going = !m_client->isPollDone();
        {
            Core::LockGuard guard(m_lock.get());
            ++m_cycles;
            if (!going) m_running = false;
            m_cycleDone.broadcast();
        }
        if (going) going = pause(m_interval);
    }
    Core::LockGuard guard(m_lock.get());
    m_running = false;
    m_cycleDone.broadcast();
}

bool ConfigPoller::waitForCycles(uint64_t count, int32_t timeout) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    Core::LockGuard guard(m_lock.get());
    while (m_cycles.load() < count && m_running.load()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) break;
        m_cycleDone.wait(m_lock.get(), static_cast<int32_t>(left));
    }
    return m_cycles.load() >= count;
}

void ConfigPoller::pollOnce() {
    Core::Ref<Core::Blob> content;
    Core::Ref<Core::Exception> err = ConfigFile::read(m_path, content);
    if (err) {
        if (err->getRootCause() == Core::CoreErrors::PERMISSION_DENIED) {
            const std::string reason = err->getRootMsg().str();
            if (reason != m_lastRefusal) {
                XQ_LOG(MODULE, Core::LogDefs::WARNING,
                       "configuration file ignored: " << reason);
                m_lastRefusal = reason;
            }
        } else {
            // Absent or unreadable: the usual case, and silent.
            m_lastRefusal.clear();
        }
        return;
    }
    m_lastRefusal.clear();
    ConfigFile::apply(content->getData(), m_client->getProcessName(), m_pidText, *m_client);
}

#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/ConfigFile.h"
#include "core/concurrency/ConditionVar.h"
#include "core/concurrency/Mutex.h"
#include "core/concurrency/Runnable.h"
#include "core/concurrency/Semaphore.h"
#include "core/concurrency/Thread.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The "Common" thread of the process context: reads the per-process
// configuration file a first time after a short delay and then after every
// interval, until its client says there is nothing left to switch. Its cycle:
// dump the object profiler when profiling, read and apply the file, let the
// client retry its configured debug port, then ask the client whether to go
// on.
//
// The delays and the file's path are constructor arguments, so that a test
// can poll a file of its own without waiting; stop() ends the thread at once.
//
//   Ref<ConfigPoller> poller(new ConfigPoller(&client, ConfigFile::FILE_NAME,
//                                             ConfigPoller::FIRST_DELAY,
//                                             ConfigPoller::INTERVAL));
//   XQ_RETURN_IF_ERROR(poller->start());
//   ...
//   poller->stop();
class ConfigPoller : public Core::Object, public Core::Runnable {
public:
    static const int32_t FIRST_DELAY;  // 2000 ms after the start
    static const int32_t INTERVAL;     // 10000 ms after the end of a cycle
    static const uint32_t STACK_SIZE;  // 1 MiB
    static const char* const THREAD_NAME;  // "Common"

    // The owner of the switches that the file turns. Called on the poller's
    // thread.
    class Client : public ConfigFile::Handler {
    public:
        // The name a "pname" value is compared with; may change at any time.
        virtual Core::StringValue getProcessName() const = 0;
        // After every reading of the file: retry what the process was told at
        // connect time (its debug port).
        virtual void afterPoll() = 0;
        // True when no line of the file could change anything any more.
        virtual bool isPollDone() const = 0;
    };

    // The client is not counted: it outlives the poller.
    ConfigPoller(Client* client, const Core::StringValue& path, int32_t firstDelay,
                 int32_t interval);
    // Stops the thread.
    ~ConfigPoller() override;

    // Starts the thread; "thread_already_active" after a first start.
    Core::Ref<Core::Exception> start();
    // Wakes the thread from its wait, waits for it to end and joins it. Does
    // nothing when it never started; safe to call again.
    void stop();
    // One reading of the file, applied to the client. A file that cannot be
    // opened counts as absent; one refused for its owner or mode is reported
    // once at WARNING until it changes.
    void pollOnce();

    void run() override;

    const Core::StringValue& getPath() const { return m_path; }
    // Finished cycles.
    uint64_t getCycleCount() const { return m_cycles.load(); }
    // Waits until count cycles have finished or the thread has ended, at
    // most timeout ms; true when count was reached.
    bool waitForCycles(uint64_t count, int32_t timeout);
    // Whether the thread is still polling (started, not stopped or done).
    bool isRunning() const;

private:
    // Waits up to ms; false when stop() asked the thread to end.
    bool pause(int32_t ms);

    Client* m_client;
    Core::StringValue m_path;
    int32_t m_firstDelay;
    int32_t m_interval;
    Core::StringValue m_pidText;
    Core::Ref<Core::Thread> m_thread;
    Core::Ref<Core::Semaphore> m_wake;
    Core::Ref<Core::Mutex> m_lock;  // start, stop and the cycle count's waiters
    Core::ConditionVar m_cycleDone;
    bool m_started;
    std::atomic<bool> m_stopping;
    std::atomic<bool> m_running;
    std::atomic<uint64_t> m_cycles;
    // The refusal last reported, so a file left insecure is reported once.
    std::string m_lastRefusal;
};

#pragma once

#include <atomic>
#include <string>

#include "core/concurrency/Mutex.h"
#include "core/concurrency/Runnable.h"
#include "core/concurrency/Semaphore.h"
#include "core/concurrency/Thread.h"
#include "core/services/ioserver/IoObject.h"

namespace Core {

// The process's one console: output goes to standard output; while input is
// enabled its "StdIo" thread reads standard input line by line and hands each
// line (without its newline, with a NUL) to the input handler.
//
//   StdIo* console = StdIo::instance();
//   console->setInputHandler(commandLine);
//   console->setInputEnabled(true);
class StdIo : public IoObject, public Runnable {
public:
    // The console, created with its thread on the first call; never deleted.
    static StdIo* instance();

    ~StdIo() override;

    // Writes the text up to its NUL to standard output and flushes; never
    // fails.
    Ref<Exception> output(Blob* text) override;
    // The thread's body; never returns.
    void run() override;

    // Switches reading of standard input on or off. Looked at only between
    // lines: a line that has begun is read to its newline.
    void setInputEnabled(bool enabled);
    bool isInputEnabled() const { return m_inputEnabled.load(); }

    const Ref<Thread>& getThread() const { return m_thread; }

    static std::atomic<StdIo*> m_instance;
    // Serialises the first instance(); made when the library is loaded and
    // never destroyed.
    static Mutex& m_lock;

private:
    StdIo();
    // Adds one input character to the line; a newline hands the line over.
    void takeChar(char c);

    Ref<Thread> m_thread;
    std::atomic<bool> m_inputEnabled;
    std::string m_line;
    // Wakes the thread at once when input is enabled.
    Ref<Semaphore> m_wake;
};

}  // namespace Core

#include "core/system/StdIo.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "core/lang/CoreErrors.h"
#include "core/system/Logger.h"

namespace Core {

namespace {

constexpr int32_t IDLE_WAIT_MS = 1000;
constexpr uint32_t STACK_SIZE = 1048576;

}  // namespace

std::atomic<StdIo*> StdIo::m_instance{nullptr};
Mutex& StdIo::m_lock = *new Mutex();

StdIo* StdIo::instance() {
    StdIo* console = m_instance.load(std::memory_order_acquire);
    if (console) return console;
    LockGuard guard(m_lock);
    console = m_instance.load(std::memory_order_relaxed);
    if (!console) {
        console = new StdIo();
        m_instance.store(console, std::memory_order_release);
    }
    return console;
}

StdIo::StdIo() : IoObject(1), m_inputEnabled(false), m_wake(new Semaphore(0)) {
    m_thread = new Thread();
    m_thread->setRunnable(this);
    m_thread->setName("StdIo");
    Ref<Exception> err = m_thread->start(STACK_SIZE, Thread::PRIORITY_NORMAL);
    if (err) {
        // The console still writes; only its input is gone.
        std::ostringstream text;
        text << "[" << CoreErrors::UNHANDLED_EXCEPTION << "] \n";
        err->streamOut(text, FORMAT_EXPANDED, 0);
        if (Log::isEnabled(StringValue::getEmptyString(), LogDefs::ERROR))
            Log::write(StringValue::getEmptyString(), LogDefs::ERROR, "StdIo", __LINE__, "StdIo",
                       text.str());
        return;
    }
    m_thread->detach();
}

StdIo::~StdIo() = default;

Ref<Exception> StdIo::output(Blob* text) {
    if (!text || !text->getData()) return nullptr;
    const char* data = text->getData();
    const void* nul = std::memchr(data, 0, text->getLength());
    const size_t length =
        nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : text->getLength();
    std::fwrite(data, 1, length, stdout);
    std::fflush(stdout);
    return nullptr;
}

void StdIo::setInputEnabled(bool enabled) {
    m_inputEnabled.store(enabled);
    if (enabled) m_wake->give();
}

void StdIo::takeChar(char c) {
    switch (c) {
        case '\b':
            if (!m_line.empty()) m_line.pop_back();
            break;
        case '\r': break;
        case '\n': {
            Ref<Blob> line(new Blob(m_line.c_str(), m_line.size() + 1));
            m_line.clear();
            // The handler reports its own failures; the console goes on.
            input(line.get());
            break;
        }
        default: m_line.push_back(c);
    }
}

void StdIo::run() {
    for (;;) {
        if (m_line.empty() && !m_inputEnabled.load()) {
            m_wake->tryTake(IDLE_WAIT_MS);
            continue;
        }
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == 0) {
            // At its end (or failed) standard input may come back, as a
            // terminal does: look again later.
            Thread::sleep(IDLE_WAIT_MS);
            continue;
        }
        takeChar(c);
    }
}

}  // namespace Core

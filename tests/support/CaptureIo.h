#pragma once

// A log output that keeps the text the system logger writes to it, so a test
// can wait for a line instead of sleeping.

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "core/lang/Blob.h"
#include "core/lang/Exception.h"
#include "core/services/ioserver/IoObject.h"

namespace TestLog {

class CaptureIo : public Core::IoObject {
public:
    CaptureIo() : Core::IoObject(1) {}
    // The logger keys its outputs by their order: a type name of its own
    // keeps a capture apart from the other outputs, its address from other
    // captures.
    const Core::Type& getCommonType() const override { return TYPE; }
    int64_t compare(const Core::Object* other) const override {
        if (!dynamic_cast<const CaptureIo*>(other)) return Core::Object::compare(other);
        return this < other ? -1 : (this > other ? 1 : 0);
    }
    Core::Ref<Core::Exception> output(Core::Blob* text) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_text.append(text->getData(), strnlen(text->getData(), text->getLength()));
        m_changed.notify_all();
        return nullptr;
    }
    // Waits (at most 10 s) until the text holds part.
    bool waitFor(const std::string& part) {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] {
            return m_text.find(part) != std::string::npos;
        });
    }
    size_t count(const std::string& part) {
        std::lock_guard<std::mutex> guard(m_mutex);
        size_t n = 0;
        for (size_t at = m_text.find(part); at != std::string::npos; at = m_text.find(part, at + 1))
            ++n;
        return n;
    }

    static inline const Core::Type TYPE{"TestLogCapture"};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_text;
};

}  // namespace TestLog

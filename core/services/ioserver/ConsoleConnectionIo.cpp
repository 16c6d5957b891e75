#include "core/services/ioserver/ConsoleConnectionIo.h"

#include "core/lang/CoreErrors.h"
#include "core/lang/String.h"
#include "core/system/Log.h"

namespace Core {

namespace {
const StringValue MODULE("");
}  // namespace

ConsoleConnectionIo::ConsoleConnectionIo(Connection* connection, DataType type,
                                         uint32_t maxLineLength)
    : ConnectionIo(connection, type, false),
      m_maxLineLength(maxLineLength ? maxLineLength : 1),
      m_discarding(false),
      m_refusedLines(0) {
    // Now of its final class: every console is then one output to the
    // logger, and a new one replaces the previous.
    registerOutput();
}

ConsoleConnectionIo::~ConsoleConnectionIo() = default;

Ref<Exception> ConsoleConnectionIo::input(Blob* bytes) {
    const char* data = bytes ? bytes->getData() : nullptr;
    uint64_t length = data ? bytes->getLength() : 0;
    for (uint64_t i = 0; i < length; ++i) {
        char c = data[i];
        if (c == '\n') {
            if (m_discarding) {
                m_discarding = false;
                continue;
            }
            Ref<String> line(new String(m_line.c_str(), m_line.size() + 1));
            // Consumed whether or not the handler takes it: a refused line
            // must not prefix the next one.
            m_line.clear();
            InputHandler* handler = getInputHandler();
            if (!handler) continue;
            Ref<Exception> err = handler->handleInput(this, line.get());
            if (err) return XQ_TRACE(err);
        } else if (m_discarding || c == '\r') {
            continue;
        } else if (c == '\b') {
            if (!m_line.empty()) m_line.pop_back();
        } else if (m_line.size() >= m_maxLineLength) {
            // Never buffer more than the limit, whatever the client sends.
            m_line.clear();
            m_line.shrink_to_fit();
            m_discarding = true;
            ++m_refusedLines;
            XQ_LOG_CODE(MODULE, LogDefs::WARNING, CoreErrors::INVALID_ARG,
                        "console line longer than " << m_maxLineLength << " bytes dropped");
        } else {
            m_line.push_back(c);
        }
    }
    return nullptr;
}

}  // namespace Core

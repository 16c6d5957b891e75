#include "core/services/transport/ConnectionIo.h"

#include <cstdlib>

#include "core/lang/CoreErrors.h"
#include "core/lang/String.h"
#include "core/services/transport/base/SendData.h"
#include "core/system/System.h"

namespace Core {

ConnectionIo::ConnectionIo(Connection* connection, DataType type)
    : ConnectionIo(connection, type, true) {}

ConnectionIo::ConnectionIo(Connection* connection, DataType type, bool registerNow)
    : IoObject(type), m_connection(Ref<Connection>::share(connection)) {
    if (registerNow) registerOutput();
}

void ConnectionIo::registerOutput() {
    // FATAL only: the console raises the levels it wants per module.
    System::instance()->getSysLogger()->addIoObject(this, LogDefs::FATAL);
}

void ConnectionIo::unregisterOutput() {
    // Only this object: the logger's equal output may be a newer console.
    System::instance()->getSysLogger()->removeIoObjectInstance(this);
}

ConnectionIo::~ConnectionIo() = default;

Ref<Exception> ConnectionIo::output(Blob* text) {
    if (!m_connection) return XQ_ERROR(CoreErrors::NULL_OBJECT, StringValue("connection=null"));
    const char* data = text ? text->getData() : nullptr;
    uint64_t length = data ? text->getLength() : 0;

    uint64_t lineFeeds = 0;
    for (uint64_t i = 0; i < length; ++i)
        if (data[i] == '\n') ++lineFeeds;

    // malloc'd: SendData hands the buffer to a blob that frees it.
    uint64_t size = length + lineFeeds;
    char* buffer = static_cast<char*>(std::malloc(size ? size : 1));
    if (!buffer) return XQ_ERROR(CoreErrors::OUT_OF_MEMORY, StringValue("size=") + StringValue(static_cast<unsigned long>(size)));
    uint64_t out = 0;
    for (uint64_t i = 0; i < length; ++i) {
        if (data[i] == '\n') buffer[out++] = '\r';
        buffer[out++] = data[i];
    }

    Ref<SendData> send(new SendData(buffer, size));
    Ref<Exception> err = m_connection->sendRaw(send.get());
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Ref<Exception> ConnectionIo::input(Blob* bytes) {
    const char* data = bytes ? bytes->getData() : nullptr;
    uint64_t length = data ? bytes->getLength() : 0;
    for (uint64_t i = 0; i < length; ++i) {
        char c = data[i];
        if (c == '\b') {
            if (!m_pending.empty()) m_pending.pop_back();
        } else if (c == '\r') {
            continue;
        } else if (c == '\n') {
            InputHandler* handler = getInputHandler();
            Ref<String> line(new String(m_pending.c_str(), m_pending.size() + 1));
            // The line is consumed whether or not the handler takes it: a
            // refused line must not prefix the next one.
            m_pending.clear();
            if (!handler) continue;
            Ref<Exception> err = handler->handleInput(this, line.get());
            if (err) return XQ_TRACE(err);
        } else {
            m_pending.push_back(c);
        }
    }
    return nullptr;
}

Ref<Exception> ConnectionIo::close() {
    unregisterOutput();
    if (!m_connection) return nullptr;
    Ref<Exception> err = m_connection->disconnect();
    if (err) return XQ_TRACE(err);
    return nullptr;
}

}  // namespace Core

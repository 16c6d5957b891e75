#include "core/services/transport/base/Connection.h"

#include <sstream>

#include "core/concurrency/Lock.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/system/Log.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/base/Msg.h"
#include "core/services/transport/base/ReceiveEvent.h"

namespace Core {

namespace {
const StringValue TRANSPORT_MODULE("transport");
}  // namespace

Connection::Connection(Transport* transport, Service service, DataFormat format,
                       ObjectHandler* handler, int32_t priority)
    : m_transport(transport),
      m_service(service),
      m_dataFormat(format),
      m_dispatcher(dynamic_cast<Dispatcher*>(handler)),
      m_handler(handler),
      m_priority(priority),
      m_lock(new Mutex()) {}

Connection::~Connection() = default;

bool Connection::isSecure() const { return false; }

void Connection::setContext(Object* context) {
    LockGuard guard(m_lock.get());
    if (m_context.get() != context) m_context = Ref<Object>::share(context);
}

Ref<Object> Connection::getContext() const {
    LockGuard guard(m_lock.get());
    return m_context;
}

Ref<Exception> Connection::receiveMsg(const void* data, int32_t length) {
    if (!data || length < 0)
        return XQ_ERROR(CoreErrors::DESERIALIZE_FAILURE, StringValue("length=") + StringValue(length));

    Decoder decoder(static_cast<const char*>(data), static_cast<uint32_t>(length));
    Msg msg;
    if (msg.deserializeToAlias(decoder) != 0)
        return XQ_ERROR(CoreErrors::DESERIALIZE_FAILURE, StringValue());

    // A frame nobody here listens to is refused by its alias alone, so its
    // body (possibly a large object) is never decoded.
    if (m_dispatcher && !m_dispatcher->hasReceiver(msg.getHeader())) {
        std::ostringstream alias;
        alias << msg.getHeader();
        XQ_LOG(TRANSPORT_MODULE, LogDefs::FINER, "alias is not registered " << alias.str());
        return XQ_ERROR(CoreErrors::METASPACE_NAME_MISMATCH,
                        StringValue("alias not registered. name=" + alias.str()));
    }

    // The reader has logged a body that does not decode; the frame is dropped
    // and the connection kept.
    if (msg.deserializeFromAlias(decoder) != 0) return nullptr;
    Ref<Exception> err = deliverMsg(msg.getHeader(), msg.getBody());
    if (err) return XQ_TRACE(err);
    return nullptr;
}

bool Connection::acceptsAlias(const Value& header) const {
    return !m_dispatcher || m_dispatcher->hasReceiver(header);
}

Ref<Exception> Connection::deliverMsg(const Value& header, const Value& body) {
    Ref<ReceiveEvent> event(new ReceiveEvent(this));
    event->setKey(header);
    event->setBody(body);

    Ref<Exception> err;
    if (m_dispatcher)
        err = m_dispatcher->notifyReceivers(event.get());
    else if (m_handler)
        err = m_handler->handleObject(event.get(), m_priority);
    else
        err = XQ_ERROR(CoreErrors::NULL_OBJECT, StringValue("handler=null"));
    return err;
}

Ref<Exception> Connection::receiveRaw(const void* data, int32_t length) {
    if (length < 0 || (!data && length > 0))
        return XQ_ERROR(CoreErrors::INVALID_ARG, StringValue("length=") + StringValue(length));

    Ref<Blob> copy(new Blob(data, static_cast<uint64_t>(length)));
    Ref<ReceiveEvent> event(new ReceiveEvent(this));
    event->setBody(Value(copy));

    if (!m_handler) return XQ_ERROR(CoreErrors::NULL_OBJECT, StringValue("handler=null"));
    Ref<Exception> err = m_handler->handleObject(event.get(), m_priority);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

}  // namespace Core

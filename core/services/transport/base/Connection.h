#pragma once

#include <cstdint>

#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Value.h"
#include "core/model/ObjectHandler.h"

namespace Core {

class Dispatcher;
class SendData;
class Transport;

// Carries data between this process and one peer (UcConnection) or a group
// (McConnection). Whatever arrives reaches the handler as a connection event;
// when the handler is a Dispatcher, frames whose alias has no receiver are
// refused before their body is decoded.
class Connection : public Object {
public:
    enum Service : int32_t { SERVICE_UNICAST = 1, SERVICE_MULTICAST = 2 };
    // RAW: bytes as they arrive, delivered through receiveRaw. MSG: message
    // frames, delivered through receiveMsg.
    enum DataFormat : int32_t { DATA_RAW = 0, DATA_MSG = 1 };

    // transport and handler are not counted: the transport outlives its
    // connections and the handler's owner keeps it alive.
    Connection(Transport* transport, Service service, DataFormat format,
               ObjectHandler* handler, int32_t priority);
    ~Connection() override;

    virtual Ref<Exception> connect() = 0;
    virtual Ref<Exception> disconnect() = 0;
    // Sends the bytes as they are.
    virtual Ref<Exception> sendRaw(SendData* data) = 0;
    // Sends one message frame.
    virtual Ref<Exception> sendMsg(const Value& header, const Value& body) = 0;
    // length received bytes: one receive event with a blob copy, key "".
    virtual Ref<Exception> receiveRaw(const void* data, int32_t length);
    // Exactly one whole frame of length bytes. A header that does not decode
    // gives "deserialize_failure" (the caller drops the connection); an alias
    // without a receiver gives "metaspace_name_mismatch" without decoding the
    // body; a body that does not decode drops the frame (null returned).
    virtual Ref<Exception> receiveMsg(const void* data, int32_t length);
    // A frame already decoded (by a transport that reads large bodies in
    // place): handed on exactly as receiveMsg hands on what it decoded; the
    // receiver's refusal comes back as the receiver gave it.
    Ref<Exception> deliverMsg(const Value& header, const Value& body);
    // False when the frames of this alias would be refused unread.
    bool acceptsAlias(const Value& header) const;
    virtual bool isSecure() const;

    // Any object the owner attaches (counted); read and replaced from any
    // thread.
    void setContext(Object* context);
    Ref<Object> getContext() const;

    Transport* getTransport() const { return m_transport; }
    Service getService() const { return m_service; }
    DataFormat getDataFormat() const { return m_dataFormat; }
    Dispatcher* getDispatcher() const { return m_dispatcher; }
    ObjectHandler* getHandler() const { return m_handler; }
    int32_t getPriority() const { return m_priority; }

protected:
    Transport* m_transport;
    Service m_service;
    DataFormat m_dataFormat;
    Dispatcher* m_dispatcher;
    ObjectHandler* m_handler;
    int32_t m_priority;
    Ref<Object> m_context;
    Ref<Mutex> m_lock;
};

}  // namespace Core

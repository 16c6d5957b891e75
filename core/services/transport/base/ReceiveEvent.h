#pragma once

#include "core/services/transport/base/ConnectionEvent.h"

namespace Core {

// Data received: a frame's body under its alias, or a blob of raw bytes under
// the empty key.
class ReceiveEvent : public ConnectionEvent {
public:
    explicit ReceiveEvent(Connection* connection);
    ~ReceiveEvent() override;

    const Value& getBody() const { return m_body; }
    void setBody(const Value& body) { m_body = body; }

protected:
    const char* getEventName() const override;

    Value m_body;
};

}  // namespace Core

#pragma once

#include <iosfwd>

#include "core/lang/Object.h"
#include "core/lang/Value.h"
#include "core/services/transport/base/Connection.h"

namespace Core {

// What a connection hands its handler: the connection it comes from (counted,
// so a queued event keeps its connection alive) and the key a dispatcher
// routes it by. The key is the frame's alias for a received message and the
// empty string for everything else.
class ConnectionEvent : public Object {
public:
    explicit ConnectionEvent(Connection* connection);
    ~ConnectionEvent() override;

    void streamOut(std::ostream& out, Format format, int indent) const override;

    const Ref<Connection>& getConnection() const { return m_connection; }
    const Value& getKey() const { return m_key; }
    void setKey(const Value& key) { m_key = key; }

protected:
    // The class name written by streamOut.
    virtual const char* getEventName() const;

    Ref<Connection> m_connection;
    Value m_key;
};

}  // namespace Core

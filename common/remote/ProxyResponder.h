#pragma once

#include <cstdint>

#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"
#include "core/model/ObjectHandler.h"
#include "core/services/basic/ResourceId.h"
#include "core/services/transport/base/Connection.h"

class QueryAck;

// The handler of a request that a remote client made through this member:
// sends the answers back to the client over its connection, under the key
// the client listens on, stamped with the client's view number.
class ProxyResponder : public Core::ObjectHandler {
public:
    ProxyResponder(const Core::StringValue& spaceName, const Core::Value& key, uint32_t viewNum,
                   Core::Connection* connection);
    ~ProxyResponder() override;

    // A finished request: its answer goes to the client. Send errors are the
    // connection's to report; nothing is refused.
    Core::Ref<Core::Exception> handleObject(Core::Object* object, int32_t priority) override;
    void cancelObject(Core::Object* object) override;
    int32_t getDefaultPriority() const override { return 0; }

    // One member's part of a gathered query, sent at once under the client's
    // request id. It is never the final part from the client's point of view,
    // so the final flag is cleared for the send and restored after.
    Core::Ref<Core::Exception> sendResponse(QueryAck* ack, Core::ResourceId* id);

    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    Core::Connection* getConnection() const { return m_connection.get(); }

private:
    Core::StringValue m_spaceName;
    Core::Value m_key;
    uint32_t m_viewNum;
    Core::Ref<Core::Connection> m_connection;
};

#pragma once

#include "core/services/transport/base/ConnectionEvent.h"

namespace Core {

// The connection is gone. noBlock: the connection's no-block setting at the
// time.
class DisconnectEvent : public ConnectionEvent {
public:
    DisconnectEvent(Connection* connection, bool noBlock);
    ~DisconnectEvent() override;

    bool isNoBlock() const { return m_noBlock; }

protected:
    const char* getEventName() const override;

    bool m_noBlock;
};

}  // namespace Core

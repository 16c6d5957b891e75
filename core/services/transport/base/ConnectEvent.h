#pragma once

#include "core/services/transport/base/ConnectionEvent.h"

namespace Core {

// The connection is up. noBlock: it was opened without waiting.
class ConnectEvent : public ConnectionEvent {
public:
    ConnectEvent(Connection* connection, bool noBlock);
    ~ConnectEvent() override;

    bool isNoBlock() const { return m_noBlock; }

protected:
    const char* getEventName() const override;

    bool m_noBlock;
};

}  // namespace Core

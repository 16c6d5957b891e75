#pragma once

#include <atomic>
#include <cstdint>

#include "core/services/transport/base/Connection.h"

namespace Core {

// A point-to-point connection.
class UcConnection : public Connection {
public:
    UcConnection(Transport* transport, DataFormat format, ObjectHandler* handler,
                 int32_t priority);
    ~UcConnection() override;

    // Whether this side opened the connection.
    virtual bool isOutgoing() const = 0;
    virtual bool isConnected() const = 0;
    // A no-block connection does not wait in connect.
    virtual void setIsNoBlock(bool noBlock) = 0;

    // Counts arrivals of data (the receiving thread adds, anyone reads).
    uint64_t getReceiveCount() const { return m_receiveCount.load(std::memory_order_relaxed); }
    void addReceiveCount() { m_receiveCount.fetch_add(1, std::memory_order_relaxed); }
    void clearReceiveCount() { m_receiveCount.store(0, std::memory_order_relaxed); }
    // The peer's IPv4 address in host order; 0 when unknown.
    virtual uint32_t getPeerAddress() const { return 0; }

protected:
    std::atomic<uint64_t> m_receiveCount;
};

}  // namespace Core

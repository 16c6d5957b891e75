#pragma once

#include <cstdint>

#include "core/services/transport/tcp/Buffer.h"
#include "core/services/transport/tcp/TcpSocket.h"

namespace Core {

// A connection's view of its socket's receive buffer; nothing is copied.
class TcpBuffer : public Buffer {
public:
    explicit TcpBuffer(TcpSocket* socket);
    ~TcpBuffer() override;

    char* getData() const { return m_tcpSocket->getRxBuffer(); }
    uint32_t getDataLen() const { return m_tcpSocket->getRxDataLen(); }
    uint32_t getRxBufferSize() const { return m_tcpSocket->getRxBufferSize(); }
    // Removes the first length bytes; data must be the current buffer.
    void clearData(void* data, uint32_t length) override;

private:
    Ref<TcpSocket> m_tcpSocket;
};

}  // namespace Core

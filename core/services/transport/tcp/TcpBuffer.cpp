#include "core/services/transport/tcp/TcpBuffer.h"

namespace Core {

TcpBuffer::TcpBuffer(TcpSocket* socket) : m_tcpSocket(Ref<TcpSocket>::share(socket)) {}

TcpBuffer::~TcpBuffer() = default;

void TcpBuffer::clearData(void* data, uint32_t length) {
    XQ_ASSERT(data == m_tcpSocket->getRxBuffer());
    m_tcpSocket->clearRxData(length);
}

}  // namespace Core

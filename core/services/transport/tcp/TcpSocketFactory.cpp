#include "core/services/transport/tcp/TcpSocketFactory.h"

#include "core/services/transport/tcp/TcpListenSocket.h"
#include "core/services/transport/tcp/TcpUcConnection.h"

namespace Core {

namespace {
const char* const SECURITY_INIT_FAILURE = "security_init_failure";
const char* const NO_SECURE_TRANSPORT = "secure tcp transport is not available";
}  // namespace

TcpListenSocket* TcpSocketFactory::createServerSocket(Tcp* tcp) {
    return new TcpListenSocket(tcp);
}

Ref<Exception> TcpSocketFactory::createServerSocket(TcpListenSocket*& out, Tcp* tcp,
                                                    Controller*, ServerToken* serverToken) {
    out = nullptr;
    if (serverToken) return XQ_ERROR(SECURITY_INIT_FAILURE, NO_SECURE_TRANSPORT);
    out = createServerSocket(tcp);
    return nullptr;
}

Ref<TcpSocket> TcpSocketFactory::createClientSocket(Tcp* tcp, int64_t descriptor,
                                                    unsigned short listenPort, bool isBlocking,
                                                    TcpSocket::Callback callback,
                                                    unsigned long userData,
                                                    uint32_t rxBufferSize, bool isServerSide,
                                                    const sockaddr_in* address) {
    return Ref<TcpSocket>(new TcpSocket(tcp, descriptor, listenPort, isBlocking, callback,
                                        userData, rxBufferSize, isServerSide, address));
}

Ref<Exception> TcpSocketFactory::createClientSocket(
    Ref<TcpSocket>& out, Tcp* tcp, int64_t descriptor, unsigned short listenPort,
    bool isBlocking, TcpSocket::Callback callback, unsigned long userData,
    uint32_t rxBufferSize, bool isServerSide, const sockaddr_in* address, ssl_st*, Controller*,
    Token* token, X509Identity*) {
    if (token) return XQ_ERROR(SECURITY_INIT_FAILURE, NO_SECURE_TRANSPORT);
    out = createClientSocket(tcp, descriptor, listenPort, isBlocking, callback, userData,
                             rxBufferSize, isServerSide, address);
    return nullptr;
}

Ref<Exception> TcpSocketFactory::createTcpUcConnection(
    Ref<TcpUcConnection>& out, TcpSendEngine* sendEngine, Transport* transport,
    Connection::DataFormat format, ObjectHandler* handler, int32_t priority, Controller*,
    Token* token, X509Identity*, bool isOutgoing, unsigned short noBlock) {
    if (token) return XQ_ERROR(SECURITY_INIT_FAILURE, NO_SECURE_TRANSPORT);
    out = new TcpUcConnection(sendEngine, transport, format, handler, priority, isOutgoing,
                              noBlock);
    return nullptr;
}

}  // namespace Core

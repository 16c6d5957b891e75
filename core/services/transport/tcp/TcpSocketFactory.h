#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "core/lang/Exception.h"
#include "core/services/transport/base/Connection.h"
#include "core/services/transport/tcp/TcpSocket.h"

struct ssl_st;

namespace Core {

class Controller;
class ObjectHandler;
class ServerToken;
class Tcp;
class TcpListenSocket;
class TcpSendEngine;
class TcpUcConnection;
class Token;
class Transport;
class X509Identity;

// The one place that chooses between plain and secure TCP classes: a token
// (or server token) asks for a secure socket or connection, none for a plain
// one. Secure classes are not built into this library yet, so a token is
// refused with "security_init_failure" rather than silently carried in clear.
class TcpSocketFactory {
public:
    // Secure sockets never use a smaller receive buffer.
    static constexpr uint32_t SECURE_MIN_RX_BUFFER = 16384;

    // A plain listening socket; the caller owns it.
    static TcpListenSocket* createServerSocket(Tcp* tcp);
    static Ref<Exception> createServerSocket(TcpListenSocket*& out, Tcp* tcp,
                                             Controller* controller, ServerToken* serverToken);

    static Ref<TcpSocket> createClientSocket(Tcp* tcp, int64_t descriptor,
                                             unsigned short listenPort, bool isBlocking,
                                             TcpSocket::Callback callback, unsigned long userData,
                                             uint32_t rxBufferSize, bool isServerSide,
                                             const sockaddr_in* address);
    static Ref<Exception> createClientSocket(Ref<TcpSocket>& out, Tcp* tcp, int64_t descriptor,
                                             unsigned short listenPort, bool isBlocking,
                                             TcpSocket::Callback callback, unsigned long userData,
                                             uint32_t rxBufferSize, bool isServerSide,
                                             const sockaddr_in* address, ssl_st* ssl,
                                             Controller* controller, Token* token,
                                             X509Identity* identity);

    static Ref<Exception> createTcpUcConnection(Ref<TcpUcConnection>& out,
                                                TcpSendEngine* sendEngine, Transport* transport,
                                                Connection::DataFormat format,
                                                ObjectHandler* handler, int32_t priority,
                                                Controller* controller, Token* token,
                                                X509Identity* peerIdentity, bool isOutgoing,
                                                unsigned short noBlock);
};

}  // namespace Core

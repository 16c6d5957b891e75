#pragma once

#include "core/lang/StringValue.h"

namespace Core {

// Error codes of the transport layer. Callers recognise a failure only by
// comparing an exception's cause with these texts (case-sensitive), so the
// texts are part of the external behaviour and never change.
class TransportErrors {
public:
    static const StringValue UNHANDLED_EVENTS;       // reserved
    static const StringValue IP_PORT_NOT_AVAILABLE;
    static const StringValue CONNECT_FAILURE;        // reserved
    static const StringValue SEND_FAILURE;           // reserved
    static const StringValue BAD_SERVICE;
    static const StringValue BAD_INTERFACE;
    static const StringValue BAD_MSG_HEADER;         // reserved
    static const StringValue BAD_SOCKET;
    static const StringValue SOCKET_CLOSED;
    static const StringValue SOCKET_WOULD_BLOCK;
    static const StringValue SOCKET_EAGAIN;          // reserved; the text is "eagain"
    static const StringValue SOCKET_SOCKET_ERROR;
    static const StringValue SOCKET_LISTEN_ERROR;
    static const StringValue SOCKET_ACCEPT_ERROR;
    static const StringValue SOCKET_BIND_ERROR;
    static const StringValue SOCKET_CONNECT_ERROR;
    static const StringValue SOCKET_SEND_ERROR;
    static const StringValue SOCKET_RECV_ERROR;
    static const StringValue SELECT_FAILURE;
    static const StringValue CONNECTION_NOT_FOUND;
    static const StringValue MULTICAST_ERROR;
    static const StringValue MULTICAST_DATA_LOSS;
};

}  // namespace Core

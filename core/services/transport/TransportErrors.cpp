#include "core/services/transport/TransportErrors.h"

namespace Core {

const StringValue TransportErrors::UNHANDLED_EVENTS("unhandled_events");
const StringValue TransportErrors::IP_PORT_NOT_AVAILABLE("ip_port_not_available");
const StringValue TransportErrors::CONNECT_FAILURE("connect_failure");
const StringValue TransportErrors::SEND_FAILURE("send_failure");
const StringValue TransportErrors::BAD_SERVICE("bad_service");
const StringValue TransportErrors::BAD_INTERFACE("bad_interface");
const StringValue TransportErrors::BAD_MSG_HEADER("bad_msg_header");
const StringValue TransportErrors::BAD_SOCKET("bad_socket");
const StringValue TransportErrors::SOCKET_CLOSED("socket_closed");
const StringValue TransportErrors::SOCKET_WOULD_BLOCK("socket_would_block");
const StringValue TransportErrors::SOCKET_EAGAIN("eagain");
const StringValue TransportErrors::SOCKET_SOCKET_ERROR("socket_socket_error");
const StringValue TransportErrors::SOCKET_LISTEN_ERROR("socket_listen_error");
const StringValue TransportErrors::SOCKET_ACCEPT_ERROR("socket_accept_error");
const StringValue TransportErrors::SOCKET_BIND_ERROR("socket_bind_error");
const StringValue TransportErrors::SOCKET_CONNECT_ERROR("socket_connect_error");
const StringValue TransportErrors::SOCKET_SEND_ERROR("socket_send_error");
const StringValue TransportErrors::SOCKET_RECV_ERROR("socket_recv_error");
const StringValue TransportErrors::SELECT_FAILURE("select_failure");
const StringValue TransportErrors::CONNECTION_NOT_FOUND("connection_not_found");
const StringValue TransportErrors::MULTICAST_ERROR("multicast_error");
const StringValue TransportErrors::MULTICAST_DATA_LOSS("multicast_data_loss");

}  // namespace Core

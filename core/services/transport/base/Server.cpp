#include "core/services/transport/base/Server.h"

namespace Core {

Server::Server(Transport* transport, Connection::DataFormat format, ObjectHandler* handler,
               int32_t priority)
    : m_transport(transport), m_dataFormat(format), m_handler(handler), m_priority(priority) {}

Server::~Server() = default;

}  // namespace Core

#include "core/services/transport/tcp/TcpSendEngine.h"

#include <sstream>

#include "core/concurrency/Thread.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/tcp/TcpUcConnection.h"
#include "core/system/Log.h"

namespace Core {

TcpSendEngine::TcpSendEngine() {}

TcpSendEngine::~TcpSendEngine() {
    if (getState() != CREATED) stop();
}

void TcpSendEngine::processObject(Object* object) {
    TcpUcConnection* connection = dynamic_cast<TcpUcConnection*>(object);
    if (!connection) {
        std::ostringstream text;
        if (object) object->streamOut(text, FORMAT_EXPANDED, 0);
        XQ_LOG_CODE(m_moduleName, LogDefs::ERROR, CoreErrors::BAD_OBJECT, "\n" << text.str());
        return;
    }
    // At most the 1 ms pause, and no longer than the socket needs to take
    // bytes again.
    connection->waitWritable(1);
    Ref<Exception> err = connection->retrySend();
    if (!err) return;
    StringValue cause = err->getLastCause();
    // A closed or failed socket ends the retries; the connection has said so.
    if (cause == TransportErrors::SOCKET_CLOSED || cause == TransportErrors::SOCKET_SEND_ERROR)
        return;
    XQ_LOG_CODE(m_moduleName, LogDefs::ERROR, CoreErrors::UNHANDLED_EXCEPTION,
                "\n" << err->toString());
}

}  // namespace Core

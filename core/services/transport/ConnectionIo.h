#pragma once

#include <string>

#include "core/lang/Blob.h"
#include "core/lang/Exception.h"
#include "core/services/ioserver/IoObject.h"
#include "core/services/transport/base/Connection.h"

namespace Core {

// A raw-byte connection used as a text terminal by a remote console: log
// lines go out with CR LF line ends, and received bytes are collected into
// lines (with backspace editing) for the input handler.
//
// The logger matches outputs by class name, so all connection outputs of one
// class are one output to it: the newest replaces the previous one and only
// the newest connection receives log lines. An output leaves the logger when
// it is closed or its connection goes (unregisterOutput).
class ConnectionIo : public IoObject {
public:
    // Holds connection (counted) and registers as a logger output at FATAL,
    // creating the process's System first if needed.
    ConnectionIo(Connection* connection, DataType type);
    ~ConnectionIo() override;

    // Consumes received bytes; each completed line goes once to the input
    // handler. A refused line is dropped and its error returned at once: the
    // bytes after it in this call are not consumed, and the next line starts
    // empty. Without a handler a line is dropped.
    Ref<Exception> input(Blob* bytes) override;
    // Sends the text (all its bytes, a final NUL included) with every LF
    // written as CR LF.
    Ref<Exception> output(Blob* text) override;
    // Disconnects the connection and leaves the logger.
    Ref<Exception> close();
    // Leaves the logger if this very object is its output; a newer one that
    // replaced it stays. For the owner to call when the connection goes.
    void unregisterOutput();

    const Ref<Connection>& getConnection() const { return m_connection; }

protected:
    // For subclasses, without registering: the logger tells outputs apart by
    // their run-time class, which is still this one while this constructor
    // runs, so the most derived constructor calls registerOutput itself.
    ConnectionIo(Connection* connection, DataType type, bool registerNow);
    // Registers as a logger output at FATAL.
    void registerOutput();

private:
    Ref<Connection> m_connection;
    // Input since the last line end; touched only by input().
    std::string m_pending;
};

}  // namespace Core

#pragma once

#include <cstdint>

#include "core/concurrency/Thread.h"
#include "core/services/transport/tcp/TcpSocket.h"

namespace Core {

class Tcp;

// The reader thread of one connected socket of a running registry: waits in
// a blocking read on the descriptor and hands what came to the socket's
// receive path under the registry's lock, like a poll pass does, so that a
// frame reaches its receiver with one wake-up and one read. Started by the
// registry; it ends once the socket is closed (a close wakes its read), and
// then tells the registry, which waits for its readers before it goes.
class TcpReader : public Thread {
public:
    static constexpr uint32_t STACK_SIZE = 1048576;

    TcpReader(Tcp* tcp, TcpSocket* socket, int64_t descriptor);
    ~TcpReader() override;

    void run() override;
    // The registry whose reader runs the calling thread, else null.
    static Tcp* currentRegistry();

private:
    Tcp* m_tcp;
    Ref<TcpSocket> m_socket;
    int m_fd;
};

}  // namespace Core

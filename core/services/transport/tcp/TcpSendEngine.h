#pragma once

#include "core/model/Actor.h"

namespace Core {

// Finishes the writes that a connection's socket did not take at once: one
// actor per TCP transport that retries each connection handed to it, after a
// pause of at most 1 ms that ends as soon as the socket can take bytes, until
// its queue is empty, a write fails, the connection is closed or the peer has
// taken nothing for two minutes. Connections take turns in arrival order.
class TcpSendEngine : public Actor {
public:
    TcpSendEngine();
    ~TcpSendEngine() override;

    void processObject(Object* object) override;
};

}  // namespace Core

#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "common/space/main/SpaceActor.h"
#include "core/lang/Ref.h"
#include "core/services/transport/base/Connection.h"

// The actor of a remote client's space, which sends the space's requests
// through the client's proxy connections. Only its bookkeeping of the
// proxy connections and of the client's time-out is here yet: it forgets a
// lost connection of its own (noting when its outstanding requests would be
// sent again) and marks the client timed out.
class RemoteSpaceActor : public SpaceActor {
public:
    RemoteSpaceActor();
    ~RemoteSpaceActor() override;

    // "remote.space.remove_connection" and "remote.space.client_timed_out";
    // every other map as any space's actor.
    Core::Ref<Core::Exception> processMap(Core::Map* map, Core::Connection* connection) override;

    void addConnection(Core::Connection* connection);
    size_t getConnectionCount() const;
    bool isClientTimedOut() const;
    // The delay of the last resend a lost connection asked for; -1 before
    // any.
    int32_t getLastRetryDelay() const;

private:
    mutable std::mutex m_lock;
    std::vector<Core::Ref<Core::Connection>> m_connections;
    bool m_timedOut = false;
    int32_t m_lastRetryDelay = -1;
};

#pragma once

#include <cstdint>

#include "common/gmp/PendingHandlers.h"
#include "core/collection/TVector.h"
#include "core/lang/Ref.h"
#include "core/services/basic/MemberId.h"
#include "core/services/transport/base/UcConnection.h"
#include "core/time/Timer.h"

class Gmp;
class Member;

// Finds the metaspace's manager. This is the part the member group uses: the
// unicast discovery list, the discovery heartbeat timer and the hooks called
// on approvals and manager changes.
class DiscoveryManager {
public:
    DiscoveryManager();
    ~DiscoveryManager();

    // Creates the discovery heartbeat timer, posting to the membership actor.
    void init(Gmp* gmp);
    void stop();

    // One entry of the unicast discovery list (host-order address).
    void addDiscoveryAddress(uint32_t ip, uint16_t port);
    // Whether an entry of the list has the address and port of id.
    bool isMemberOfDiscoveryList(const Core::MemberId& id) const;
    // With unicast discovery, sets the member's discovery-list flag; then
    // re-evaluates the discovery status.
    void memberApproved(Member* member);
    void checkDiscoveryStatus();
    uint32_t getStatusChecks() const { return m_statusChecks; }

    // Every membership message and timer map addressed to this part.
    Core::Ref<Core::Exception> processMessage(const Core::StringValue& name, Core::Map* msg,
                                              Core::UcConnection* connection);
    const PendingHandlers& getPending() const { return m_pending; }

    Core::Ref<Core::Exception> startDiscoveryHeartbeat();
    void stopDiscoveryHeartbeat();
    Core::Timer* getDiscoveryHeartbeatTimer() const { return m_discoveryHeartbeatTimer.get(); }

private:
    struct Address {
        uint32_t ip;
        uint16_t port;
    };
    Gmp* m_gmp;
    Core::TVector<Address> m_discoveryList;
    Core::Ref<Core::Timer> m_discoveryHeartbeatTimer;
    uint32_t m_statusChecks;
    PendingHandlers m_pending;
};

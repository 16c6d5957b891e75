#pragma once

#include "common/space/main/RedistributionSync.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// Carries out the local member's joins, leaves and role changes in a space.
// Only what the node manager calls when the local member's own node comes
// and goes (both answer success) and the redistribution sync are here yet.
class PeerChangeProcessor : public Core::Object {
public:
    // Why a sync starts; the sync itself is the same for all.
    enum SyncType { SEEDER_JOIN_SYNC = 1, SEEDER_LEAVE_SYNC = 2, SEEDER_DROP_SYNC = 3 };

    ~PeerChangeProcessor() override;

    // The sync runs over the host's walk; without a host the sync calls do
    // nothing.
    void setSyncHost(SyncHost* host);
    RedistributionSync* getSync() const { return m_sync.get(); }
    Core::Ref<Core::Exception> startSync(SyncType type);
    // An answer to a sync request sent by this member's walk.
    Core::Ref<Core::Exception> syncAnswered(const Core::ResourceId* requestId);
    void cancelSync();

    // The local member's node has been added: its join is complete.
    virtual Core::Ref<Core::Exception> completeJoin();
    // The local member's node has been removed: its leave is complete.
    virtual Core::Ref<Core::Exception> completeLeave();

private:
    Core::Ref<RedistributionSync> m_sync;
};

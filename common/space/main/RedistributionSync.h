#pragma once

#include <cstdint>

#include "common/space/main/SyncHost.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// Sends this member's entries to the seeders that must hold them after a
// change of seeders, at most MAX_IN_FLIGHT sync requests at a time, and
// reports the view synched once the walk is over and the last of its
// requests has been answered. The ids of the requests in flight are kept:
// only their answers count, so answers to a walk that a restart replaced
// neither free a slot nor report the view early, and the report comes once
// per walk. Runs on the space's actor thread only.
class RedistributionSync : public Core::Object {
public:
    static constexpr int MAX_IN_FLIGHT = 10;
    // Lives of a sync request, in both time-outs.
    static constexpr int32_t SYNC_LIVES = 1200;

    explicit RedistributionSync(SyncHost* host);
    ~RedistributionSync() override;

    // Starts the walk from the first entry; requests of an earlier walk still
    // in flight are forgotten.
    Core::Ref<Core::Exception> startSync();
    // Sends up to count further requests; reports the view synched when the
    // walk is over and nothing is in flight.
    Core::Ref<Core::Exception> continueSync(int count);
    // An answer (positive or negative) to a sync request: when it is one of
    // this walk's, its slot goes to the next entry. Other answers are ignored.
    Core::Ref<Core::Exception> syncAnswered(const Core::ResourceId* requestId);
    // Sends the walk to its end; the answers still due end the sync.
    void cancelSync();

    int32_t getPendingSync() const { return static_cast<int32_t>(m_inFlight.size()); }
    bool isSynchedReported() const { return m_isSynchedReported; }

private:
    Core::Ref<Core::Exception> reportSynched();

    SyncHost* m_host;
    Core::TSet<Core::TRef<Core::ResourceId>> m_inFlight;
    bool m_isSynchedReported = false;
    bool m_isWalkOver = false;
};

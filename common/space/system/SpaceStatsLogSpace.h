#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "common/space/system/SpaceStatsSpace.h"
#include "core/collection/Vector.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"

// "$space_stats_log": the statistics history, the settings of
// "$space_stats" under its own name with entries that live 15 minutes. The
// records are kept in this process for now.
class SpaceStatsLogSpace : public SpaceStatsSpace {
public:
    Settings getSettings() const override;
    // The history is logged by "$space_stats" alone, whose run writes here:
    // this space keeps no history timer, so a run never waits on the actor
    // it runs on.
    bool isStatsSpace() const override { return false; }

    // Writes every snapshot of the list (SpaceStats) in one bulk write; an
    // element of another kind refuses the whole list.
    virtual Core::Ref<Core::Exception> putSpaceStatsLog(Core::Vector* snapshots);
    // The snapshots kept, in the order written.
    std::vector<Core::Ref<SpaceStats>> getLog() const;
    uint64_t getBulkWriteCount() const;

private:
    mutable std::mutex m_logLock;
    std::vector<Core::Ref<SpaceStats>> m_log;
    uint64_t m_bulkWrites = 0;
};

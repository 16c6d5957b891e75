#pragma once

#include "common/space/system/SystemSpace.h"
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/space/query/main/tree/QueryNode.h"
#include "common/space/system/SpaceStats.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// "$space_stats": one statistics record per space and member. Only the
// records are here yet, kept in this process; the system space itself comes
// with the system spaces.
class SpaceStatsSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    bool isStatsSpace() const override { return true; }
    std::vector<const char*> getKeyFields() const override { return {"space_name", "member_id"}; }
    SpaceStatsSpace();
    ~SpaceStatsSpace() override;

    // Stores the record under its space and member, replacing an earlier one.
    virtual Core::Ref<Core::Exception> putSpaceStats(SpaceStats* stats);
    // Removes and hands back the record of the space and member; none when
    // there is no such record.
    virtual Core::Ref<Core::Exception> takeSpaceStats(Core::Ref<SpaceStats>& stats,
                                                      const Core::StringValue& spaceName,
                                                      const Core::StringValue& memberId);
    size_t size() const;
    // The records the condition holds for (all without one), in (space,
    // member) order, each as a tuple of "space_name", "member_id" and
    // "original_count" (SpaceStats::STAT_*). The condition is evaluated, never
    // parsed: a name inside it stays data.
    Core::Ref<Core::Exception> getRecords(std::vector<Core::Ref<Core::Tuple>>& records,
                                          const QueryNode* condition) const;
    // The schema of those tuples.
    Core::TupleDef* getRecordDef() const { return m_recordDef.get(); }

private:
    mutable std::mutex m_lock;
    std::map<std::pair<std::string, std::string>, Core::Ref<SpaceStats>> m_records;
    Core::Ref<Core::TupleDef> m_recordDef;
};

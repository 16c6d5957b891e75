#pragma once

#include "common/space/system/SystemSpace.h"
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "common/space/system/SpaceStats.h"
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

private:
    mutable std::mutex m_lock;
    std::map<std::pair<std::string, std::string>, Core::Ref<SpaceStats>> m_records;
};

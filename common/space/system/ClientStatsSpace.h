#pragma once

#include <atomic>

#include "common/space/system/SystemSpace.h"
#include <map>
#include <mutex>
#include <string>

#include "common/space/system/ClientStats.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// "$client_stats": the client statistics records of this process, one per
// space. Only the records are here yet, kept in this process; the space
// itself comes with the system spaces.
class ClientStatsSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"space_name", "client_id"}; }
    ClientStatsSpace();
    ~ClientStatsSpace() override;

    // The record of the space, made and kept on first use.
    virtual Core::Ref<Core::Exception> getClientStats(Core::Ref<ClientStats>& stats,
                                                      const Core::StringValue& spaceName);
    // Writes every record of this process again with a fresh time stamp;
    // the records are kept here for now, so only the stamp changes.
    virtual Core::Ref<Core::Exception> updateClientStats();
    int64_t getLastUpdateTime() const { return m_lastUpdate.load(); }

private:
    std::mutex m_lock;
    std::map<std::string, Core::Ref<ClientStats>> m_records;
    std::atomic<int64_t> m_lastUpdate{0};
};

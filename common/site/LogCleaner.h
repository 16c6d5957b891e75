#pragma once

#include <atomic>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// Cleans the replicated part of a site's replication log on this member.
// Only the switch that the replication log space's seeder manager turns is
// here yet.
class LogCleaner : public Core::Object {
public:
    ~LogCleaner() override;

    // Switches cleaning on or off on this member.
    virtual Core::Ref<Core::Exception> activate(bool on);
    bool isActive() const { return m_active.load(); }

private:
    std::atomic<bool> m_active{false};
};

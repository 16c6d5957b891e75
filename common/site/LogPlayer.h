#pragma once

#include <atomic>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// Replays the replication log of a site on this member. Only the switch that
// the replication log space's seeder manager turns is here yet.
class LogPlayer : public Core::Object {
public:
    ~LogPlayer() override;

    // Switches replay on or off on this member.
    virtual Core::Ref<Core::Exception> activate(bool on);
    bool isActive() const { return m_active.load(); }

private:
    std::atomic<bool> m_active{false};
};

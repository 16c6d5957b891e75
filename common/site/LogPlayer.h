#pragma once

#include "core/lang/StringValue.h"

#include <atomic>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// Replays the replication log of a site on this member. Only the switch that
// the replication log space's seeder manager turns is here yet.
class SpaceManager;

class LogPlayer : public Core::Object {
public:
    ~LogPlayer() override;

    // Switches replay on or off on this member.
    virtual Core::Ref<Core::Exception> activate(bool on);
    bool isActive() const { return m_active.load(); }
    // Binds to the replication log and takes its name from it.
    virtual Core::Ref<Core::Exception> initialize(SpaceManager* manager);
    // Nothing to replay or clean until sites are linked: only noted.
    virtual Core::Ref<Core::Exception> start();
    const Core::StringValue& getName() const { return m_name; }
    bool isStarted() const { return m_started.load(); }

private:
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_started{false};
    Core::StringValue m_name;
};

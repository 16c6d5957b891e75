#pragma once

#include <atomic>

#include "core/collection/Map.h"
#include "core/lang/StringValue.h"

#include <cstdint>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"

// Follows the states of the remote sites. Only marking them all failed is
// here yet; it counts how often that was done.
class Metaspace;

class SiteManager : public Core::Object {
public:
    ~SiteManager() override;

    virtual Core::Ref<Core::Exception> updateAllFailed();
    uint64_t getAllFailedCount() const { return m_allFailed; }
    // Names the manager after the metaspace with ".$site_manager" and
    // registers that log module.
    virtual Core::Ref<Core::Exception> initialize(Metaspace* metaspace, Core::Map* config);
    // Follows "$site_state"; until sites are linked it only notes the start.
    virtual Core::Ref<Core::Exception> start();
    const Core::StringValue& getName() const { return m_name; }
    bool isStarted() const { return m_started.load(); }

private:
    uint64_t m_allFailed = 0;
    Core::StringValue m_name;
    std::atomic<bool> m_started{false};
};

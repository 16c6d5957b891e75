#pragma once

#include <cstdint>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"

// Follows the states of the remote sites. Only marking them all failed is
// here yet; it counts how often that was done.
class SiteManager : public Core::Object {
public:
    ~SiteManager() override;

    virtual Core::Ref<Core::Exception> updateAllFailed();
    uint64_t getAllFailedCount() const { return m_allFailed; }

private:
    uint64_t m_allFailed = 0;
};

#pragma once

#include "common/space/system/SystemSpace.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"

class AdvisoryEvent;

// The advisory system space as the space actor sees it: the taker of the
// metaspace's advisories. The system space itself derives from it.
class AdvisorySpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"advisory_id"}; }
    AdvisorySpace();
    ~AdvisorySpace() override;
    // Stores the advisory; on the actor thread.
    virtual Core::Ref<Core::Exception> processAdvisoryEvent(AdvisoryEvent* event);
};

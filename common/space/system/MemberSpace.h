#pragma once

#include "common/space/system/SystemSpace.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"

class MemberEvent;

// The "$members" system space as the space actor sees it: the taker of the
// metaspace's member events. The system space itself derives from it.
class MemberSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"member_id"}; }
    MemberSpace();
    ~MemberSpace() override;
    // Records a member's arrival, change or departure; on the actor thread.
    virtual Core::Ref<Core::Exception> processMemberEvent(MemberEvent* event);
};

#pragma once

#include "core/lang/Exception.h"
#include "core/lang/Object.h"

class MemberEvent;

// The "$members" system space as the space actor sees it: the taker of the
// metaspace's member events. The system space itself derives from it.
class MemberSpace : public Core::Object {
public:
    MemberSpace();
    ~MemberSpace() override;
    // Records a member's arrival, change or departure; on the actor thread.
    virtual Core::Ref<Core::Exception> processMemberEvent(MemberEvent* event);
};

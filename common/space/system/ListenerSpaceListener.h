#pragma once

#include "common/space/system/SystemSpaceListener.h"

// The listener of "$listeners": a stored listener definition is added to
// the member's space it names, a removed one is removed from it.
class ListenerSpaceListener : public SystemSpaceListener {
public:
    ListenerSpaceListener();

protected:
    void onPut(Core::Object* record, Core::Object* replaced) override;
    void onTake(Core::Object* record) override;
};

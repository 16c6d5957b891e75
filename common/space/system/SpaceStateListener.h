#pragma once

#include "common/space/system/SystemSpaceListener.h"

// The listener of "$space_state": every stored record goes to the space
// manager with the record it replaced, so the space and its persister
// companion follow their state.
class SpaceStateListener : public SystemSpaceListener {
public:
    SpaceStateListener();

protected:
    void onPut(Core::Object* record, Core::Object* replaced) override;
};

#pragma once

#include "common/space/system/SystemSpaceListener.h"

class SpaceStateSpace;

// The listener of "$space_state": every stored record goes to the space
// manager with the record it replaced, so the space and its persister
// companion follow their state. A record heard from the space is first
// brought into the space's images held in this process.
class SpaceStateListener : public SystemSpaceListener {
public:
    // space: the space whose images are brought up to date (uncounted: the
    // space stops this listener before it goes); none for a bare listener.
    explicit SpaceStateListener(SpaceStateSpace* space = nullptr);

protected:
    Core::Ref<Core::Object> decode(Core::Tuple* tuple) override;
    void onPut(Core::Object* record, Core::Object* replaced) override;
    void onTake(Core::Object* record) override;

private:
    SpaceStateSpace* m_space;
};

#include "common/space/system/SpaceStateListener.h"

#include "common/space/SpaceManager.h"
#include "common/space/system/SpaceStateSpace.h"

SpaceStateListener::SpaceStateListener() : SystemSpaceListener("$space_state") {}

void SpaceStateListener::onPut(Core::Object* record, Core::Object* replaced) {
    SpaceManager* manager = getSpaceManager();
    auto* image = dynamic_cast<SpaceStateSpace::Image*>(record);
    if (!manager || !image) return;
    Core::Ref<SpaceState> now, before;
    if (Core::Ref<Core::Exception> err = SpaceStateSpace::fromTuple(now, image)) {
        logFailure(err);
        return;
    }
    if (auto* old = dynamic_cast<SpaceStateSpace::Image*>(replaced)) {
        // A replaced record that cannot be read is no previous state.
        if (SpaceStateSpace::fromTuple(before, old)) before = nullptr;
    }
    Core::Ref<Core::Exception> ignored = manager->notifySpaceState(now.get(), before.get());
}

#include "common/space/system/SpaceStateListener.h"

#include "common/space/SpaceManager.h"
#include "common/space/system/SpaceStateSpace.h"

SpaceStateListener::SpaceStateListener(SpaceStateSpace* space)
    : SystemSpaceListener("$space_state"), m_space(space) {}

Core::Ref<Core::Object> SpaceStateListener::decode(Core::Tuple* tuple) {
    return SpaceStateSpace::imageOf(tuple);
}

void SpaceStateListener::onPut(Core::Object* record, Core::Object* replaced) {
    auto* image = dynamic_cast<SpaceStateSpace::Image*>(record);
    if (!image) return;
    Core::Ref<SpaceState> now, before;
    if (Core::Ref<Core::Exception> err = SpaceStateSpace::fromTuple(now, image)) {
        logFailure(err);
        return;
    }
    // Heard from the space: the images held here follow it first, so the
    // space reads the state it is told of.
    if (m_space && m_space->isShared()) m_space->applyHeard(now->m_spaceName, image);
    SpaceManager* manager = getSpaceManager();
    if (!manager) return;
    if (auto* old = dynamic_cast<SpaceStateSpace::Image*>(replaced)) {
        // A replaced record that cannot be read is no previous state.
        if (SpaceStateSpace::fromTuple(before, old)) before = nullptr;
    }
    Core::Ref<Core::Exception> ignored = manager->notifySpaceState(now.get(), before.get());
}

void SpaceStateListener::onTake(Core::Object* record) {
    auto* image = dynamic_cast<SpaceStateSpace::Image*>(record);
    Core::Ref<SpaceState> taken;
    if (!image || !m_space || !m_space->isShared() || SpaceStateSpace::fromTuple(taken, image)) return;
    m_space->applyHeard(taken->m_spaceName, nullptr);
}

#include "common/space/system/SpaceDefSpaceListener.h"

#include "common/space/SpaceManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/system/SpaceDefSpace.h"

SpaceDefSpaceListener::SpaceDefSpaceListener() : SystemSpaceListener("$spacedef_space") {}

Core::Ref<Core::Object> SpaceDefSpaceListener::decode(Core::Tuple* tuple) {
    Core::Ref<FullSpaceDef> def;
    if (Core::Ref<Core::Exception> err = SpaceDefSpace::fromTuple(def, tuple)) {
        logFailure(err);
        return nullptr;
    }
    return def;
}

void SpaceDefSpaceListener::onPut(Core::Object* record, Core::Object* replaced) {
    SpaceManager* manager = getSpaceManager();
    auto* def = dynamic_cast<FullSpaceDef*>(record);
    if (!manager || !def || !def->getSpaceDef()) return;
    auto* old = dynamic_cast<FullSpaceDef*>(replaced);
    if (!old) {
        logFailure(manager->autoJoinDefinedSpace(def->getSpaceDef()->getSpaceName()));
    } else if (!def->isClone(old)) {
        // The space's own answer is not this listener's to judge.
        Core::Ref<Core::Exception> ignored = manager->alterJoinedSpace(def);
    }
}

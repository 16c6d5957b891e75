#include "common/space/system/ListenerSpaceListener.h"

#include "common/space/SpaceManager.h"
#include "common/space/listener/ListenerDef.h"

ListenerSpaceListener::ListenerSpaceListener() : SystemSpaceListener("$listeners") {}

void ListenerSpaceListener::onPut(Core::Object* record, Core::Object*) {
    SpaceManager* manager = getSpaceManager();
    auto* def = dynamic_cast<ListenerDef*>(record);
    if (manager && def) logFailure(manager->addListenerDef(def));
}

void ListenerSpaceListener::onTake(Core::Object* record) {
    SpaceManager* manager = getSpaceManager();
    auto* def = dynamic_cast<ListenerDef*>(record);
    if (manager && def) logFailure(manager->removeListenerDef(def));
}

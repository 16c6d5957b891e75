#include "common/space/system/ListenerSpace.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/system/ListenerSpaceListener.h"

SystemSpace::Settings ListenerSpace::getSettings() const {
    Settings s;
    s.name = "$listeners";
    s.replicationCount = -1;
    s.replication = SpaceDef::SYNC_REPLICATION;
    s.virtualNodes = 1;
    return s;
}

Core::Ref<SystemSpaceListener> ListenerSpace::createListener() {
    return Core::Ref<SystemSpaceListener>(new ListenerSpaceListener());
}

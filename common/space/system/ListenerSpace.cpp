#include "common/space/system/ListenerSpace.h"
#include "common/space/main/SpaceDefaults.h"

SystemSpace::Settings ListenerSpace::getSettings() const {
    Settings s;
    s.name = "$listeners";
    s.replicationCount = -1;
    s.replication = SpaceDef::SYNC_REPLICATION;
    s.virtualNodes = 1;
    return s;
}

#include "common/remote/SpaceRemoteClientSpace.h"

SystemSpace::Settings SpaceRemoteClientSpace::getSettings() const {
    Settings s;
    s.name = "$space_remote_client";
    s.replicationCount = -1;
    s.replication = SpaceDef::SYNC_REPLICATION;
    return s;
}

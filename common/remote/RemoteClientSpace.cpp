#include "common/remote/RemoteClientSpace.h"

SystemSpace::Settings RemoteClientSpace::getSettings() const {
    Settings s;
    s.name = "$remote_client";
    s.replicationCount = -1;
    s.replication = SpaceDef::SYNC_REPLICATION;
    return s;
}

#include "common/space/main/SpaceDefaults.h"
#include "common/space/system/MemberSpace.h"

MemberSpace::MemberSpace() = default;

MemberSpace::~MemberSpace() = default;

Core::Ref<Core::Exception> MemberSpace::processMemberEvent(MemberEvent*) { return nullptr; }

SystemSpace::Settings MemberSpace::getSettings() const {
    Settings s;
    s.name = "$members";
    s.distribution = SpaceDef::ADDRESSED;
    s.replication = SpaceDef::SYNC_REPLICATION;
    s.virtualNodes = 1;
    return s;
}

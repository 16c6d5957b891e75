#include "common/space/main/SpaceDefaults.h"
#include "common/space/advisory/AdvisorySpace.h"

AdvisorySpace::AdvisorySpace() = default;

AdvisorySpace::~AdvisorySpace() = default;

Core::Ref<Core::Exception> AdvisorySpace::processAdvisoryEvent(AdvisoryEvent*) { return nullptr; }

SystemSpace::Settings AdvisorySpace::getSettings() const {
    Settings s;
    s.name = "$advisory";
    s.distribution = SpaceDef::ADDRESSED;
    s.capacity = 50000;
    s.ttl = 86400000;
    s.virtualNodes = 1;
    return s;
}

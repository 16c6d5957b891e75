#include "common/space/advisory/AdvisorySpace.h"

AdvisorySpace::AdvisorySpace() = default;

AdvisorySpace::~AdvisorySpace() = default;

Core::Ref<Core::Exception> AdvisorySpace::processAdvisoryEvent(AdvisoryEvent*) { return nullptr; }

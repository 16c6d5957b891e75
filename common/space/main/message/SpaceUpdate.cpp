#include "common/space/main/message/SpaceUpdate.h"

SpaceUpdate::~SpaceUpdate() = default;

void SpaceUpdate::setTupleDef(Core::TupleDef*) {}

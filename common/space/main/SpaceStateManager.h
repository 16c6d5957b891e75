#pragma once

#include "core/lang/Object.h"

// Decides and records the state of one space.
class SpaceStateManager : public Core::Object {
public:
    ~SpaceStateManager() override;
};

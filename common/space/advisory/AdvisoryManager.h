#pragma once

#include "core/lang/Object.h"

// The metaspace's advisory manager. The membership layer only hands it on to
// its callers; the system spaces give it its work.
class AdvisoryManager : public Core::Object {
public:
    AdvisoryManager() = default;
    ~AdvisoryManager() override = default;
};

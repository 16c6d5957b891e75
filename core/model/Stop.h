#pragma once

#include "core/lang/Object.h"

namespace Core {

// Ends an actor's loop: the loop leaves when it takes an object of this type.
class Stop final : public Object {
public:
    Stop() = default;
    ~Stop() override;
};

}  // namespace Core

#pragma once

#include <cstdint>

#include "core/lang/Object.h"

namespace Core {

// A view of a receive buffer from which the owner removes what it consumed.
class Buffer : public Object {
public:
    ~Buffer() override = default;
    virtual void clearData(void* data, uint32_t length) = 0;
};

}  // namespace Core

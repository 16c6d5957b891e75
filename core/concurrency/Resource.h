#pragma once

#include <cstdint>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"

namespace Core {

// Anything that can be taken with a time-out and given back.
class Resource : public Object {
public:
    ~Resource() override;
    // Null when a unit was taken; an error when none could be had in time.
    virtual Ref<Exception> take(int32_t timeout) = 0;
    virtual void give() = 0;
};

}  // namespace Core

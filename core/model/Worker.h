#pragma once

#include "core/model/Actor.h"

namespace Core {

// An actor that a worker pool runs; the pool gives it the pool's shared queue.
// Concrete workers implement processObject.
class Worker : public Actor {
public:
    Worker();
    ~Worker() override;
};

}  // namespace Core

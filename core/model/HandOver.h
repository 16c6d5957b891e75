#pragma once

#include <cstdint>

#include "core/lang/Object.h"
#include "core/model/ObjectHandler.h"

namespace Core {

// A call of handler->handleObject(object, priority) left in an actor's queue
// for the actor's own thread to make (Actor::handOver).
class HandOver final : public Object {
public:
    HandOver(ObjectHandler* handler, Object* object, int32_t priority);
    ~HandOver() override;

    // Makes the call; the handler's refusal is its own to report.
    void deliver();

private:
    Ref<ObjectHandler> m_handler;
    Ref<Object> m_object;
    int32_t m_priority;
};

}  // namespace Core

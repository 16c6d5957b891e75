#pragma once

#include <cstdint>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"

namespace Core {

// Anything that receives objects: actors, worker pools, and whatever timers,
// connections and dispatchers deliver to.
class ObjectHandler : public Object {
public:
    ~ObjectHandler() override = default;
    // Receives the object at a level (0 is the most urgent). The handler takes
    // a reference of its own if it keeps the object; the caller keeps its own.
    virtual Ref<Exception> handleObject(Object* object, int32_t priority) = 0;
    // Withdraws an object posted earlier and not yet handled.
    virtual void cancelObject(Object* object) = 0;
    // The level a sender uses when it has none of its own.
    virtual int32_t getDefaultPriority() const = 0;
    // Whether handleObject may be called on a thread that runs an actor's
    // work in the actor's place (see InlineRun): true for handlers that only
    // queue, or that are that actor's own work. An application's handler is
    // called on the actor's own thread instead, as it always was.
    virtual bool runsOnAnyThread() const { return false; }
};

}  // namespace Core

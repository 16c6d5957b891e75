#pragma once

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

class SpaceRequest;

// What the watchdog needs of a space: its name and the four time-out
// operations, each of which only posts a signal to the space's actor and
// never waits for it.
class TimeoutTarget : public Core::Object {
public:
    ~TimeoutTarget() override = default;
    virtual Core::StringValue getName() const = 0;
    virtual Core::Ref<Core::Exception> handleSpaceTimeout(SpaceRequest* request) = 0;
    virtual Core::Ref<Core::Exception> handleProtocolTimeout(SpaceRequest* request) = 0;
    virtual Core::Ref<Core::Exception> handleLockTimeout(SpaceRequest* request) = 0;
    virtual Core::Ref<Core::Exception> handleRouteTimeout(SpaceRequest* request) = 0;
};

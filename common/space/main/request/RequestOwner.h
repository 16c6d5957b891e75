#pragma once

#include <cstdint>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"

class ClientStats;
class WatchedSpace;

// What the request manager needs of its space: the watched requests, the
// space state, the actor to post to and the members of the space. The space
// implements it; tests give a small fake.
class RequestOwner : public Core::Object {
public:
    // Space state: ready.
    static constexpr int32_t STATE_READY = 2;

    ~RequestOwner() override = default;

    virtual const Core::StringValue& getModuleName() const = 0;
    // Null when the space's requests are not watched.
    virtual WatchedSpace* getWatchedSpace() const = 0;
    // False when the space has no state manager: nothing is registered.
    virtual bool hasStateManager() const = 0;
    // False when no state is known yet; state otherwise.
    virtual bool getSpaceState(int32_t& state) const = 0;
    // Queues object on the space's actor at priority.
    virtual Core::Ref<Core::Exception> postToActor(Core::Object* object, int32_t priority) = 0;
    // False when the space has no node manager.
    virtual bool hasNodeManager() const = 0;
    // True while the node manager still has a node for member.
    virtual bool hasNode(const Core::MemberId& member) const = 0;
    // The space's client statistics record, null when it keeps none; the
    // request manager adds to it without keeping a reference.
    virtual ClientStats* getClientStats() { return nullptr; }
};

#pragma once

#include <cstdint>

#include "common/space/main/request/SpaceRequest.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"

// What role changes need of their space beyond the request manager: the
// membership front's requests for this member and space, the actor's
// queue, the entry store and the remote clients. Called on the space's
// actor thread only.
class PeerChangeHost {
public:
    virtual ~PeerChangeHost() = default;

    // Join with the space's actor as the receiver of its group events.
    virtual Core::Ref<Core::Exception> joinSpace() = 0;
    virtual Core::Ref<Core::Exception> leaveSpace() = 0;
    virtual Core::Ref<Core::Exception> prepareSeeder() = 0;
    virtual Core::Ref<Core::Exception> prepareLeech() = 0;
    virtual Core::Ref<Core::Exception> acceptedView(uint32_t viewNum) = 0;
    virtual uint32_t getAcceptedViewNum() const = 0;
    // Hands a request to the space's actor again, at the most urgent level.
    virtual Core::Ref<Core::Exception> rehandle(SpaceRequest* request) = 0;
    // A leech keeps no data.
    virtual void clearEntries() = 0;
    // Tells the directly connected remote clients the view number.
    virtual Core::Ref<Core::Exception> sendViewNum() = 0;
};

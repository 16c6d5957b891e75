#pragma once

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// The space's outstanding requests. Only the revisit that a peer's new
// connection asks for is here yet, and it has nothing to resend.
class RequestManager : public Core::Object {
public:
    ~RequestManager() override;

    // Resends the requests waiting on members whose connection changed.
    virtual Core::Ref<Core::Exception> revisitRequests();
};

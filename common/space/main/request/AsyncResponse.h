#pragma once

#include "common/space/main/request/SpaceRequest.h"
#include "core/lang/Object.h"

// What an asynchronous caller's handler receives: the finished request, from
// which it reads the response, the closure and the message.
class AsyncResponse : public Core::Object {
public:
    explicit AsyncResponse(SpaceRequest* request)
        : m_request(Core::Ref<SpaceRequest>::share(request)) {}
    ~AsyncResponse() override = default;

    SpaceRequest* getSpaceRequest() const { return m_request.get(); }

private:
    Core::Ref<SpaceRequest> m_request;
};

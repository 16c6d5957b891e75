#pragma once

#include "common/space/main/request/SpaceRequest.h"

// A query whose answer arrives as one or several query acknowledgements; it
// completes only once the final part has arrived.
class QueryRequest : public SpaceRequest {
public:
    QueryRequest(SpaceReq* message, Core::Lock* lock, int32_t protocolLives, int32_t spaceLives);
    QueryRequest(Core::ObjectHandler* handler, Core::Object* closure, SpaceReq* message,
                 Core::Lock* lock, int32_t protocolLives, int32_t spaceLives);
    ~QueryRequest() override;

    bool isComplete() override;
    void acknowledge(SpaceAck* ack, RequestManager* manager) override;
    using SpaceRequest::acknowledge;

    bool isFinal() const { return m_final; }

private:
    bool m_final;
};

#pragma once

#include <iosfwd>
#include <vector>

#include "common/space/main/StoreRequest.h"
#include "common/space/main/message/SpaceReq.h"
#include "core/lang/Ref.h"

// A space request message kept by the entry store, for instance a read pended
// behind a key in transition. The route questions are answered from the
// message's route.
class StoreSpaceReq : public StoreRequest {
public:
    explicit StoreSpaceReq(SpaceReq* request);
    ~StoreSpaceReq() override;

    Core::ResourceId* getRequestId() const override { return m_request->getRequestId(); }
    bool hasConnection() const override { return true; }
    // A wrapper of a copy of the message.
    Core::Ref<StoreRequest> cloneRequest() const override;
    const char* getTypeName() const override { return m_request->getCommonType().getName(); }
    bool hasRoute() const override { return m_request->getRoute() != nullptr; }
    std::vector<Core::MemberId> getRouteMembers() const override;
    void dropFromRoute(const Core::MemberId& member) override;
    void streamOutRoute(std::ostream& out) const override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    SpaceReq* getRequest() const { return m_request.get(); }

private:
    Core::Ref<SpaceReq> m_request;
};

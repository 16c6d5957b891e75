#include "common/space/main/StoreSpaceReq.h"

#include <ostream>

#include "common/gmp/Route.h"

StoreSpaceReq::StoreSpaceReq(SpaceReq* request) : m_request(Core::Ref<SpaceReq>::share(request)) {}

StoreSpaceReq::~StoreSpaceReq() = default;

Core::Ref<StoreRequest> StoreSpaceReq::cloneRequest() const {
    Core::Ref<SpaceReq> copy = Core::ref_cast<SpaceReq>(m_request->clone());
    return Core::Ref<StoreRequest>(new StoreSpaceReq(copy ? copy.get() : m_request.get()));
}

std::vector<Core::MemberId> StoreSpaceReq::getRouteMembers() const {
    std::vector<Core::MemberId> members;
    if (Route* route = m_request->getRoute())
        for (const Route::MemberInfo& hop : route->getEntries())
            if (hop.m_position != -1) members.push_back(hop.m_memberId);
    return members;
}

void StoreSpaceReq::dropFromRoute(const Core::MemberId& member) {
    if (Route* route = m_request->getRoute())
        for (Route::MemberInfo& hop : route->getEntries())
            if (hop.m_memberId == member) hop.m_position = -1;
}

void StoreSpaceReq::streamOutRoute(std::ostream& out) const {
    if (Route* route = m_request->getRoute()) route->streamOut(out, Core::FORMAT_COMPACT, 0);
}

void StoreSpaceReq::streamOut(std::ostream& out, Core::Format format, int indent) const {
    m_request->streamOut(out, format, indent);
}

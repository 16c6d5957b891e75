#pragma once

#include <iosfwd>
#include <vector>

#include "common/space/main/StoreRequest.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

class SliceHandler;

// One write of a clear or update-all slice that was answered while its key
// was still in transition on this member: pended on the key like a request,
// its replay tells the handler that the key has settled. It has an id of
// its own, so no cancel of another request drops it.
class SliceWait : public StoreRequest {
public:
    SliceWait(SliceHandler* handler, Core::ResourceId* id);
    ~SliceWait() override;

    // The key left its transition: the write counts as finished.
    Core::Ref<Core::Exception> settle();

    Core::ResourceId* getRequestId() const override { return m_id.get(); }
    // Kept as it is, never copied: the copy would settle the handler twice.
    bool hasConnection() const override { return true; }
    Core::Ref<StoreRequest> cloneRequest() const override;
    const char* getTypeName() const override { return "SliceWait"; }
    bool hasRoute() const override { return false; }
    std::vector<Core::MemberId> getRouteMembers() const override { return {}; }
    void dropFromRoute(const Core::MemberId&) override {}
    void streamOutRoute(std::ostream&) const override {}
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

private:
    Core::Ref<SliceHandler> m_handler;
    Core::Ref<Core::ResourceId> m_id;
    bool m_settled = false;
};

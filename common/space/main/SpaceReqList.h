#pragma once

#include <cstdint>
#include <vector>

#include "common/space/main/StoreRequest.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// The requests pended on one key: one per request id, in the order their ids
// were first pended.
class SpaceReqList : public Core::Object {
public:
    // Appends, or replaces in place the request of the same id.
    void put(StoreRequest* req);
    StoreRequest* find(Core::ResourceId* id) const;
    // Removes every request of the id; true when one was removed.
    bool remove(Core::ResourceId* id);
    uint64_t size() const { return m_reqs.size(); }
    bool empty() const { return m_reqs.empty(); }
    StoreRequest* at(uint64_t i) const { return m_reqs[i].get(); }
    // Removes and answers the first request.
    Core::Ref<StoreRequest> takeFirst();

private:
    int64_t indexOf(Core::ResourceId* id) const;

    std::vector<Core::Ref<StoreRequest>> m_reqs;
};

#include "common/space/main/SpaceReqList.h"

static bool sameId(const Core::ResourceId* a, const Core::ResourceId* b) {
    return a == b || (a && b && a->compare(b) == 0);
}

int64_t SpaceReqList::indexOf(Core::ResourceId* id) const {
    for (uint64_t i = 0; i < m_reqs.size(); ++i)
        if (sameId(m_reqs[i]->getRequestId(), id)) return static_cast<int64_t>(i);
    return -1;
}

void SpaceReqList::put(StoreRequest* req) {
    const int64_t i = indexOf(req->getRequestId());
    if (i < 0)
        m_reqs.push_back(Core::Ref<StoreRequest>::share(req));
    else if (m_reqs[i].get() != req)
        m_reqs[i] = Core::Ref<StoreRequest>::share(req);
}

StoreRequest* SpaceReqList::find(Core::ResourceId* id) const {
    const int64_t i = indexOf(id);
    return i < 0 ? nullptr : m_reqs[i].get();
}

bool SpaceReqList::remove(Core::ResourceId* id) {
    bool removed = false;
    for (int64_t i = indexOf(id); i >= 0; i = indexOf(id)) {
        m_reqs.erase(m_reqs.begin() + i);
        removed = true;
    }
    return removed;
}

Core::Ref<StoreRequest> SpaceReqList::takeFirst() {
    if (m_reqs.empty()) return Core::Ref<StoreRequest>();
    Core::Ref<StoreRequest> first = m_reqs.front();
    m_reqs.erase(m_reqs.begin());
    return first;
}

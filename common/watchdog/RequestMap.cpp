#include "common/watchdog/RequestMap.h"

#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/request/SpaceRequest.h"

RequestMap::RequestMap(const Core::StringValue& name) : m_name(name) {}

RequestMap::~RequestMap() = default;

namespace {

Core::ResourceId* requestIdOf(SpaceRequest* request) {
    SpaceReq* msg = request->getMessage();
    return msg ? msg->getRequestId() : nullptr;
}

}  // namespace

bool RequestMap::insert(int64_t nowMs, int64_t ttl, SpaceRequest* request) {
    Core::ResourceId* id = requestIdOf(request);
    if (!id) return false;
    int64_t tick = (nowMs + ttl) / SpaceRequest::REQUEST_TTL_PERIOD;
    request->setExpiryTick(tick);
    m_buckets[tick][Core::Ref<Core::ResourceId>::share(id)] =
        Core::Ref<SpaceRequest>::share(request);
    return true;
}

bool RequestMap::erase(SpaceRequest* request) {
    Core::ResourceId* id = requestIdOf(request);
    if (!id) return false;
    auto bucket = m_buckets.find(request->getExpiryTick());
    if (bucket == m_buckets.end()) return false;
    auto it = bucket->second.find(Core::Borrowed<Core::Ref<Core::ResourceId>>(id).get());
    // Another request under the same id is not this one's entry.
    if (it == bucket->second.end() || it->second.get() != request) return false;
    bucket->second.erase(it);
    if (bucket->second.empty()) m_buckets.erase(bucket);
    return true;
}

void RequestMap::clear() { m_buckets.clear(); }

void RequestMap::scanForExpire(int64_t nowMs, std::vector<Core::Ref<SpaceRequest>>& out) {
    int64_t now = nowMs / SpaceRequest::REQUEST_TTL_PERIOD;
    auto bucket = m_buckets.begin();
    while (bucket != m_buckets.end()) {
        SpaceRequest* first = bucket->second.begin()->second.get();
        if (now >= first->getExpiryTick()) {
            for (auto& entry : bucket->second) out.push_back(entry.second);
            bucket = m_buckets.erase(bucket);
            continue;
        }
        if (!first->isWaitingOnLock()) return;
        for (auto& entry : bucket->second) {
            SpaceRequest* r = entry.second.get();
            if (r->isWaitingOnLock() && r->getLockLives() > 0)
                r->setRemainingLockLives(r->getLockLives() - 1);
        }
        ++bucket;
    }
}

size_t RequestMap::size() const {
    size_t n = 0;
    for (const auto& bucket : m_buckets) n += bucket.second.size();
    return n;
}

std::vector<Core::Ref<SpaceRequest>> RequestMap::requests() const {
    std::vector<Core::Ref<SpaceRequest>> all;
    for (const auto& bucket : m_buckets)
        for (const auto& entry : bucket.second) all.push_back(entry.second);
    return all;
}

#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/ResourceId.h"

class SpaceRequest;

// The watched requests of one group of one space, in buckets of one 50 ms
// tick ordered by tick, so a scan looks only at due buckets and the first
// one that is not due. No lock of its own: its WatchedSpace guards it.
class RequestMap : public Core::Object {
public:
    struct IdHash {
        size_t operator()(const Core::Ref<Core::ResourceId>& id) const {
            return static_cast<size_t>(id->hash(0));
        }
    };
    struct IdEqual {
        bool operator()(const Core::Ref<Core::ResourceId>& a,
                        const Core::Ref<Core::ResourceId>& b) const {
            return a->compare(b.get()) == 0;
        }
    };
    using Bucket = std::unordered_map<Core::Ref<Core::ResourceId>, Core::Ref<SpaceRequest>,
                                      IdHash, IdEqual>;
    using Buckets = std::map<int64_t, Bucket>;

    explicit RequestMap(const Core::StringValue& name);
    ~RequestMap() override;

    // Files request under tick (nowMs + ttl) / 50 and stores that tick in it.
    // A request without a request id cannot be watched and is refused.
    bool insert(int64_t nowMs, int64_t ttl, SpaceRequest* request);
    // True when the bucket named by the request's stored tick held it.
    bool erase(SpaceRequest* request);
    void clear();
    // Appends every request whose tick has come and drops their buckets;
    // spends one lock life of lock-waiting requests in buckets not yet due.
    void scanForExpire(int64_t nowMs, std::vector<Core::Ref<SpaceRequest>>& out);

    size_t size() const;
    bool empty() const { return m_buckets.empty(); }
    const Core::StringValue& getName() const { return m_name; }
    // Every request, buckets in ascending tick.
    std::vector<Core::Ref<SpaceRequest>> requests() const;

private:
    Core::StringValue m_name;
    Buckets m_buckets;
};

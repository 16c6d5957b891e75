#pragma once

#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

#include "common/space/main/request/RequestOwner.h"
#include "common/space/main/request/SpaceRequest.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/ResourceId.h"
#include "core/services/transport/base/Connection.h"

// The requests this member has in flight for one space, by request id: found
// by the answers, re-sent after view changes and lost connections, failed
// when the space stops. Used only on the space's actor thread.
class RequestManager : public Core::Object {
public:
    using RequestList = std::vector<Core::Ref<SpaceRequest>>;

    RequestManager();
    ~RequestManager() override;

    void initialize(RequestOwner* owner);

    // Registers an admitted request under its message's request id and files
    // it in the space group while the space is known and not ready, else in
    // the protocol group.
    void addRequest(Core::ResourceId* id, SpaceRequest* request);
    // The retry map first, so a late answer still finds a request being
    // re-sent; null when neither holds it.
    SpaceRequest* getRequest(Core::ResourceId* id) const;
    // Out of the list and its watch group; null (and forgotten by the retry
    // map) when not registered.
    Core::Ref<SpaceRequest> removeRequest(Core::ResourceId* id);
    // Resets the request and its message and posts it to the actor at 1.
    Core::Ref<Core::Exception> retryRequest(SpaceRequest* request);

    Core::Ref<Core::Exception> revisitRequests();
    Core::Ref<Core::Exception> revisitRequests(Core::Connection* connection);
    Core::Ref<Core::Exception> revisitPeerRequests();
    Core::Ref<Core::Exception> revisitNoRetryRequests();
    // Fails every registered request with an error of code.
    void nackRequests(const Core::StringValue& code);

    RequestList getRequestsWaitingState() const;
    RequestList getStateRequests() const;

    // The owner's client statistics record; null when it keeps none.
    ClientStats* getClientStats() const;
    // Adds a finished request's elapsed time by the class of its response.
    void recordClientStats(SpaceRsp* response, int64_t micros);
    // A batch's time by the class of its first answer, count items at once.
    void recordBatchStats(SpaceRsp* first, int64_t micros, int32_t count);

    size_t size() const { return m_order.size(); }
    size_t retrySize() const { return m_retry.size(); }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

private:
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
    struct IdLess {
        bool operator()(const Core::Ref<Core::ResourceId>& a,
                        const Core::Ref<Core::ResourceId>& b) const {
            return a->compare(b.get()) < 0;
        }
    };
    using Entry = std::pair<Core::Ref<Core::ResourceId>, Core::Ref<SpaceRequest>>;
    using Order = std::list<Entry>;

    WatchedSpace* watched() const;
    void eraseFromList(Core::ResourceId* id);
    // retryRequest and the retry map, the step every revisit shares.
    void resend(SpaceRequest* request);
    // The walk shared by the revisits: choose returns 1 to re-send, 2 to
    // erase, 0 to pass over; after a change the walk starts again.
    template <class Choose>
    void walk(Choose choose);

    Core::Ref<RequestOwner> m_owner;
    Core::StringValue m_moduleName;
    Order m_order;  // insertion order
    std::unordered_map<Core::Ref<Core::ResourceId>, Order::iterator, IdHash, IdEqual> m_index;
    std::map<Core::Ref<Core::ResourceId>, Core::Ref<SpaceRequest>, IdLess> m_retry;
    int32_t m_sequenceNum;
};

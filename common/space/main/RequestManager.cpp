#include "common/space/main/RequestManager.h"

#include <map>
#include <ostream>
#include <set>
#include <string>

#include "common/space/main/InvocationResult.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/CursorAck.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/GetSpaceStateReq.h"
#include "common/space/main/message/InvokeMemberReq.h"
#include "common/space/main/message/InvokeReq.h"
#include "common/space/main/message/InvokeRsp.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/PeerChangeReq.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TakeAck.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "common/space/system/ClientStats.h"
#include "core/collection/Map.h"
#include "common/watchdog/WatchedSpace.h"
#include "core/lang/Assert.h"
#include "core/system/Log.h"

namespace {

enum Choice { PASS = 0, RESEND = 1, ERASE = 2 };

Core::ResourceId* idOf(SpaceRequest* request) {
    SpaceReq* msg = request ? request->getMessage() : nullptr;
    return msg ? msg->getRequestId() : nullptr;
}

}  // namespace

RequestManager::RequestManager() : m_sequenceNum(0) {}

RequestManager::~RequestManager() = default;

void RequestManager::initialize(RequestOwner* owner) {
    m_owner = Core::Ref<RequestOwner>::share(owner);
    if (owner) m_moduleName = owner->getModuleName();
}

WatchedSpace* RequestManager::watched() const {
    return m_owner ? m_owner->getWatchedSpace() : nullptr;
}

void RequestManager::addRequest(Core::ResourceId*, SpaceRequest* request) {
    if (!request) return;
    XQ_ASSERT(! request->isSelfManaged());
    if (!m_owner || !m_owner->hasStateManager()) return;
    Core::ResourceId* id = idOf(request);
    // Without an id no answer could ever find it.
    if (!id) return;
    if (WatchedSpace* ws = watched()) {
        int32_t state = 0;
        bool known = m_owner->getSpaceState(state);
        ws->addRequest(!known || state == RequestOwner::STATE_READY ? WatchedSpace::GROUP_PROTOCOL
                                                                     : WatchedSpace::GROUP_SPACE,
                       request);
    }
    Core::Ref<Core::ResourceId> key = Core::Ref<Core::ResourceId>::share(id);
    auto found = m_index.find(key);
    if (found != m_index.end()) {
        found->second->second = Core::Ref<SpaceRequest>::share(request);
    } else {
        m_order.emplace_back(key, Core::Ref<SpaceRequest>::share(request));
        m_index.emplace(key, std::prev(m_order.end()));
    }
    m_retry.erase(key);
}

SpaceRequest* RequestManager::getRequest(Core::ResourceId* id) const {
    if (!id) return nullptr;
    const Core::Borrowed<Core::Ref<Core::ResourceId>> key(id);
    auto retry = m_retry.find(key.get());
    if (retry != m_retry.end()) return retry->second.get();
    auto found = m_index.find(key.get());
    return found != m_index.end() ? found->second->second.get() : nullptr;
}

void RequestManager::eraseFromList(Core::ResourceId* id) {
    auto found = m_index.find(Core::Borrowed<Core::Ref<Core::ResourceId>>(id).get());
    if (found == m_index.end()) return;
    m_order.erase(found->second);
    m_index.erase(found);
}

Core::Ref<SpaceRequest> RequestManager::removeRequest(Core::ResourceId* id) {
    if (!id) return nullptr;
    const Core::Borrowed<Core::Ref<Core::ResourceId>> key(id);
    auto found = m_index.find(key.get());
    if (found == m_index.end()) {
        m_retry.erase(key.get());
        return nullptr;
    }
    Core::Ref<SpaceRequest> request = found->second->second;
    if (WatchedSpace* ws = watched()) ws->removeRequest(request.get());
    m_order.erase(found->second);
    m_index.erase(found);
    return request;
}

Core::Ref<Core::Exception> RequestManager::retryRequest(SpaceRequest* request) {
    if (!request) return nullptr;
    Core::Ref<SpaceRequest> keep = Core::Ref<SpaceRequest>::share(request);
    request->reset(this);
    SpaceReq* spaceReq = request->getMessage();
    if (spaceReq) {
        XQ_ASSERT(spaceReq->getSpaceRequest() != NULL);
        spaceReq->reset();
    }
    // Re-sent requests go ahead of application requests (2); a refusal is
    // the actor's stop, which fails the request anyway.
    if (m_owner) (void)m_owner->postToActor(request, 1);
    return nullptr;
}

void RequestManager::resend(SpaceRequest* request) {
    Core::Ref<SpaceRequest> keep = Core::Ref<SpaceRequest>::share(request);
    Core::ResourceId* id = idOf(request);
    (void)retryRequest(request);
    if (!id) return;
    // reset takes it out of the list; make sure, or the walk never ends.
    eraseFromList(id);
    m_retry[Core::Ref<Core::ResourceId>::share(id)] = keep;
}

template <class Choose>
void RequestManager::walk(Choose choose) {
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "start");
    auto it = m_order.begin();
    while (it != m_order.end()) {
        Core::Ref<SpaceRequest> request = it->second;
        Core::Ref<Core::ResourceId> id = it->first;
        int choice = choose(request.get());
        if (choice == PASS) {
            ++it;
            continue;
        }
        if (choice == RESEND) {
            resend(request.get());
        } else {
            eraseFromList(id.get());
        }
        // The list changed under the walk; the requests left alone are
        // passed over again quickly.
        it = m_order.begin();
    }
}

Core::Ref<Core::Exception> RequestManager::revisitRequests() {
    walk([](SpaceRequest* r) {
        if (r->isRetry()) return RESEND;
        if (r->isRemoveOnRevisit()) return ERASE;
        return PASS;
    });
    return nullptr;
}

Core::Ref<Core::Exception> RequestManager::revisitRequests(Core::Connection* connection) {
    walk([connection](SpaceRequest* r) {
        SpaceReq* msg = r->getMessage();
        if (!msg) return PASS;
        Core::Connection* sentOver = msg->getConnection();
        if (!sentOver || sentOver == connection) return RESEND;
        if (!connection && (dynamic_cast<GetReq*>(msg) || dynamic_cast<InvokeReq*>(msg)))
            return RESEND;
        return PASS;
    });
    return nullptr;
}

Core::Ref<Core::Exception> RequestManager::revisitPeerRequests() {
    walk([](SpaceRequest* r) {
        return dynamic_cast<PeerChangeReq*>(r->getMessage()) ? RESEND : PASS;
    });
    return nullptr;
}

Core::Ref<Core::Exception> RequestManager::revisitNoRetryRequests() {
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "start");
    // Failed invocations stay in the list until their answer is delivered,
    // so a walk started again must not fail them twice.
    std::set<SpaceRequest*> failed;
    auto it = m_order.begin();
    while (it != m_order.end()) {
        Core::Ref<SpaceRequest> r = it->second;
        ++it;
        auto* invoke = dynamic_cast<InvokeMemberReq*>(r->getMessage());
        if (!invoke || r->isRetry() || r->isRemoveOnRevisit() || failed.count(r.get())) continue;
        if (!m_owner || !m_owner->hasNodeManager()) {
            resend(r.get());
            it = m_order.begin();
            continue;
        }
        if (m_owner->hasNode(invoke->getMemberId())) continue;
        failed.insert(r.get());
        Core::Ref<Core::Exception> err =
            XQ_ERROR(SpaceErrors::PEER_NOT_FOUND, "invocation target left the space");
        Core::Ref<InvocationResult> result(
            new InvocationResult(invoke->getMemberId(), nullptr, err->copy().get()));
        Core::Ref<InvokeRsp> rsp(new InvokeRsp(invoke, result.get(), false));
        // Delivered like an answer from the network, before other work.
        (void)m_owner->postToActor(rsp.get(), 0);
    }
    return nullptr;
}

void RequestManager::nackRequests(const Core::StringValue& code) {
    Order copy = m_order;
    for (auto& entry : copy) {
        Core::Ref<Core::Exception> err = XQ_ERROR(code, "request failed");
        Core::Ref<SpaceNack> nack(new SpaceNack(entry.second->getMessage(), err.get()));
        entry.second->acknowledge(nack.get(), this);
    }
    if (m_order.empty()) return;
    XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "not all requests completed");
    for (auto& entry : m_order) {
        SpaceReq* msg = entry.second->getMessage();
        XQ_LOG(m_moduleName, Core::LogDefs::WARNING,
               "unacked request, type=" << (msg ? msg->getCommonType().getName() : ""));
    }
}

RequestManager::RequestList RequestManager::getRequestsWaitingState() const {
    RequestList list;
    for (const auto& entry : m_order)
        if (entry.second->isRetry()) list.push_back(entry.second);
    return list;
}

RequestManager::RequestList RequestManager::getStateRequests() const {
    RequestList list;
    for (const auto& entry : m_order)
        if (dynamic_cast<GetSpaceStateReq*>(entry.second->getMessage())) list.push_back(entry.second);
    return list;
}

ClientStats* RequestManager::getClientStats() const {
    return m_owner ? m_owner->getClientStats() : nullptr;
}

namespace {

int32_t tupleCount(UniqueTupleList* tuples) {
    return tuples ? static_cast<int32_t>(tuples->size()) : 0;
}

}  // namespace

void RequestManager::recordClientStats(SpaceRsp* response, int64_t micros) {
    ClientStats* stats = getClientStats();
    if (!stats || !response) return;
    if (auto* get = dynamic_cast<GetAck*>(response)) {
        stats->addClientTotalGetMicros(micros, 1, get->isMiss());
    } else if (dynamic_cast<PutAck*>(response)) {
        stats->addClientTotalPutMicros(micros, 1);
    } else if (dynamic_cast<TakeAck*>(response)) {
        stats->addClientTotalTakeMicros(micros, 1);
    } else if (auto* query = dynamic_cast<QueryAck*>(response)) {
        stats->addClientTotalGetMicros(micros, tupleCount(query->getTuples()), false);
    } else if (auto* cursor = dynamic_cast<CursorAck*>(response)) {
        stats->addClientTotalGetMicros(micros, tupleCount(cursor->getTuples()), false);
    } else if (auto* all = dynamic_cast<QueryAllAck*>(response)) {
        QueryAckList* acks = all->getAcks();
        for (uint64_t i = 0; acks && i < acks->size(); ++i)
            if (QueryAck* part = acks->get(i))
                stats->addClientTotalGetMicros(micros, tupleCount(part->getTuples()), false);
    } else if (auto* object = dynamic_cast<ObjectAck*>(response)) {
        auto* map = dynamic_cast<Core::Map*>(object->getObject());
        for (uint64_t i = 0; map && i < map->size(); ++i) {
            const Core::Value* v = map->getValueByPos(i);
            if (auto* cursor = dynamic_cast<CursorAck*>(v ? v->getObject() : nullptr))
                stats->addClientTotalGetMicros(micros, tupleCount(cursor->getTuples()), false);
        }
    }
}

void RequestManager::recordBatchStats(SpaceRsp* first, int64_t micros, int32_t count) {
    ClientStats* stats = getClientStats();
    if (!stats || !first) return;
    if (dynamic_cast<GetAck*>(first))
        stats->addClientTotalGetMicros(micros, count, false);
    else if (dynamic_cast<PutAck*>(first))
        stats->addClientTotalPutMicros(micros, count);
    else if (dynamic_cast<TakeAck*>(first))
        stats->addClientTotalTakeMicros(micros, count);
}

void RequestManager::streamOut(std::ostream& out, Core::Format, int indent) const {
    std::string I(static_cast<size_t>(indent < 0 ? 0 : indent), '\t');
    out << I << "<RequestManager>\n";
    out << I << "\t<module_name> " << m_moduleName << " </module_name>\n";
    out << I << "\t<sequence_num> " << m_sequenceNum << " </sequence_num>\n";
    out << I << "\t<num_requests> " << m_order.size() << " </num_requests>\n";
    out << I << "\t<space_requests>\n" << I << "\t<requests>\n";
    std::map<std::string, int32_t> counts;
    for (const auto& entry : m_order) {
        SpaceReq* msg = entry.second->getMessage();
        if (msg) ++counts[msg->getCommonType().getName()];
    }
    for (const auto& c : counts) out << I << "\t\t<" << c.first << " count=" << c.second << " />\n";
    out << "\n" << I << "\t</requests>\n" << I << "\n" << I << "\t</space_requests>\n"
        << I << "</RequestManager>";
}

#include "common/space/main/RequestProcessor.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <string>

#include "common/gmp/Route.h"
#include "common/site/GlobalSpace.h"
#include "common/site/SiteDef.h"
#include "common/site/TransactionLogSpace.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/Space.h"
#include "common/space/router/RouterSpace.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/main/SpaceReqList.h"
#include "common/space/main/SliceWait.h"
#include "common/space/main/StoreRetryMsg.h"
#include "common/space/main/StoreSpaceReq.h"
#include "common/space/main/message/CompleteReq.h"
#include "common/space/main/message/GetSpaceStateReq.h"
#include "common/space/main/message/LockAck.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/CleanAck.h"
#include "common/space/main/message/CleanReq.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/UpdateReq.h"
#include "core/lang/CoreErrors.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/message/CommitReq.h"
#include "common/space/main/message/SyncAck.h"
#include "common/space/main/message/TakeAck.h"
#include "common/space/main/message/UnlockAck.h"
#include "common/space/main/message/UnlockReq.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/main/message/PeerChangeReq.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/InvokeMemberReq.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/message/SyncReq.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/UpdateKeyReq.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/system/SpaceState.h"
#include "core/concurrency/Thread.h"
#include "core/system/Log.h"

namespace {

constexpr int32_t DROPPING = SpaceMemberDescriptor::seeder_to_drop_state;

// The host's total memory, formed once per process from the first
// statistics seen. usable false when those statistics could give none.
struct MemoryEstimate {
    std::mutex lock;
    bool formed = false;
    bool usable = false;
    int64_t total = 0;
};

MemoryEstimate& memoryEstimate() {
    static MemoryEstimate estimate;
    return estimate;
}

// The limit from the environment: unset gives the default, a text that is
// not wholly a decimal number, or a negative one, gives no limit.
int64_t readMaxBufferSize(bool& isSet) {
    const char* text = std::getenv("xq_max_buffer_size");
    isSet = text != nullptr;
    if (!text) return RequestProcessor::DEFAULT_MAX_BUFFER_SIZE;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < 0 || *text == ' ' || *text == '\t')
        return INT64_MAX;
    return static_cast<int64_t>(v);
}

Core::Ref<Core::Exception> withFrame(Core::Ref<Core::Exception> err, const char* function) {
    if (err && !err->isNoTrace()) err->trace(XQ_FILE, __LINE__, function);
    return err;
}

// A broken internal condition: logged, and the operation goes on.
void logFailedCondition(const char* condition) {
    XQ_LOG(Core::StringValue(), Core::LogDefs::FATAL,
           "[" << Core::CoreErrors::ASSERTION_FAILURE.str() << "] failed _cond=" << condition);
}

}  // namespace

RequestProcessor::RequestProcessor() = default;

RequestProcessor::~RequestProcessor() = default;

Core::Ref<Core::Exception> RequestProcessor::initialize(SpaceComponents* components) {
    m_components = Core::Ref<SpaceComponents>::share(components);
    m_host = components ? dynamic_cast<RequestHost*>(components->m_responseHost.get()) : nullptr;
    m_moduleName = components ? components->m_moduleName : Core::StringValue();
    bool isSet = false;
    m_maxBufferSize = readMaxBufferSize(isSet);
    if (isSet)
        XQ_LOG(m_moduleName, Core::LogDefs::FINE, "using max buffer size of " << m_maxBufferSize);
    if (components && components->m_kind == SpaceComponents::USER_SPACE)
        XQ_LOG(m_moduleName, Core::LogDefs::FINER, "using max buffer size of " << m_maxBufferSize);
    return nullptr;
}

SpaceDef* RequestProcessor::spaceDef() const {
    return m_components ? m_components->m_spaceDef.get() : nullptr;
}

bool RequestProcessor::isSystemSpace() const {
    return m_components && m_components->m_kind == SpaceComponents::SYSTEM_SPACE;
}

bool RequestProcessor::isCache() const {
    SpaceDef* def = spaceDef();
    return def && def->getCapacity() != -1 && def->getEvictionPolicy() == SpaceDef::EVICTION_LRU &&
           m_host && m_host->hasPersister();
}

bool RequestProcessor::getOwner(SpaceReq* request, Core::MemberId& owner) const {
    Route* route = request ? request->getRoute() : nullptr;
    if (!route || route->size() == 0 || !m_host) return false;
    owner = route->getEntries()[0].m_memberId;
    return m_host->getNodeKind(owner) != ResponseHost::NO_NODE;
}

bool RequestProcessor::getNext(Core::MemberId& next, int32_t& position, const Core::MemberId& member,
                               Route* route) const {
    if (!route || !m_host) return false;
    Route::Entries& entries = route->getEntries();
    uint64_t i = route->find(member);
    if (i == entries.size()) return false;
    for (++i; i < entries.size(); ++i) {
        Route::MemberInfo& entry = entries[i];
        if (entry.m_position == GONE) continue;
        int32_t state = m_host->getPeerState(entry.m_memberId);
        if (state != RequestHost::NO_NODE_STATE && state != DROPPING) {
            next = entry.m_memberId;
            position = entry.m_position;
            return true;
        }
        entry.m_position = GONE;
    }
    return false;
}

bool RequestProcessor::isPivot(SpaceReq* request) const {
    Core::MemberId next;
    int32_t position = 0;
    return !m_host || !getNext(next, position, m_host->getLocalMemberId(), request->getRoute());
}

void RequestProcessor::streamOut(std::ostream& out, Core::Format, int indent) const {
    std::string tabs(indent > 0 ? static_cast<size_t>(indent) : 0, '\t');
    out << tabs << "<RequestProcessor>\n"
        << tabs << "\t<module_name> " << m_moduleName.str() << " </module_name>\n"
        << tabs << "</RequestProcessor>";
}

Core::Ref<Core::Exception> RequestProcessor::checkSpaceReq(SpaceReq* request) {
    if (!request->isForLoading() && !request->isForReady()) return nullptr;
    uint64_t seeders = m_host ? m_host->getSeederCount() : 0;
    int32_t minSeeders = spaceDef() ? spaceDef()->getMinSeeders() : 0;
    if (seeders == 0 || seeders < static_cast<uint64_t>(static_cast<int64_t>(minSeeders))) {
        std::string text = "seeder_count=" + std::to_string(seeders) +
                           ", min_seeder_count=" + std::to_string(minSeeders);
        return XQ_ERROR(SpaceErrors::NOT_ENOUGH_SEEDERS, text.c_str());
    }
    if (!m_components || !m_components->m_hasSpaceState || !m_host->hasStateManager())
        return nullptr;
    int32_t state = 0;
    if (!m_host->getSpaceState(state)) {
        std::string text = "space_state=null space_name=" + m_components->m_spaceName.str();
        return XQ_ERROR(SpaceErrors::SPACE_NOT_READY, text.c_str());
    }
    bool passes = request->isForLoading()
                      ? (state == SpaceState::loading || state == SpaceState::ready)
                      : state == SpaceState::ready;
    if (passes) return nullptr;
    std::string text = std::string("space_state=") + SpaceState::getStateAsString(state) +
                       " space_name=" + m_components->m_spaceName.str();
    return XQ_ERROR(SpaceErrors::SPACE_NOT_READY, text.c_str());
}

void RequestProcessor::forgetMemoryEstimate() {
    MemoryEstimate& estimate = memoryEstimate();
    std::lock_guard<std::mutex> guard(estimate.lock);
    estimate.formed = false;
    estimate.usable = false;
    estimate.total = 0;
}

// Low memory is refused as a capacity matter ("capacity_exceeded"): the
// request itself is sound, so "tuple_invalid" would mislead the caller.
Core::Ref<Core::Exception> RequestProcessor::checkMemoryReject() {
    if (isSystemSpace() || !m_host) return nullptr;
    int64_t resident = 0;
    double loadPct = 0;
    if (!m_host->getMemoryStats(resident, loadPct)) return nullptr;
    int64_t total = 0;
    {
        MemoryEstimate& estimate = memoryEstimate();
        std::lock_guard<std::mutex> guard(estimate.lock);
        if (!estimate.formed) {
            estimate.formed = true;
            estimate.usable = loadPct != 0.0;
            if (estimate.usable)
                estimate.total = static_cast<int64_t>(static_cast<double>(resident) / loadPct * 100.0);
        }
        if (!estimate.usable) return nullptr;
        total = estimate.total;
    }
    int64_t available = static_cast<int64_t>(static_cast<double>(total / 100) * (100.0 - loadPct));
    if (available < 1 || available >= LOW_MEMORY_BYTES) return nullptr;
    std::string text = "Low resident memory < 100 MB: " + std::to_string(available) + " bytes";
    XQ_LOG(Core::StringValue("common"), Core::LogDefs::WARNING, text);
    return XQ_ERROR(SpaceErrors::CAPACITY_EXCEEDED, text.c_str());
}

Core::Ref<Core::Exception> RequestProcessor::sendTo(const Core::MemberId& member, Core::Object* message) {
    if (!m_host) return nullptr;
    ResponseHost::NodeKind kind = m_host->getNodeKind(member);
    Core::Ref<Core::Exception> err;
    if (kind == ResponseHost::NO_NODE) return nullptr;
    if (member == m_host->getLocalMemberId())
        err = m_host->postToActor(message, 1);
    else if (kind == ResponseHost::MEMBER_NODE || kind == ResponseHost::REMOTE_CLIENT_NODE)
        err = m_host->sendObject(member, kind, m_moduleName, message);
    return withFrame(err, "sendTo");
}

void RequestProcessor::sendToNext(bool& isLast, SpaceReq* request) {
    isLast = false;
    Core::MemberId next;
    int32_t position = 0;
    if (!m_host || !getNext(next, position, m_host->getLocalMemberId(), request->getRoute())) {
        isLast = true;
        return;
    }
    uint32_t previous = request->getInstanceNum();
    request->setInstanceNum(static_cast<uint32_t>(position));
    (void)sendTo(next, request);
    request->setInstanceNum(previous);
}

void RequestProcessor::sendToOwner(bool& isLocal, SpaceReq* request) {
    isLocal = false;
    Route* route = request->getRoute();
    if (!m_host || !route || route->size() == 0) return;
    Core::MemberId owner = route->getEntries()[0].m_memberId;
    if (m_host->getNodeKind(owner) == ResponseHost::NO_NODE) return;
    if (owner == m_host->getLocalMemberId()) {
        isLocal = true;
        request->setInstanceNum(0);
        return;
    }
    uint32_t previous = request->getInstanceNum();
    request->setInstanceNum(0);
    (void)sendTo(owner, request);
    request->setInstanceNum(previous);
}

void RequestProcessor::sendToPivot(bool& isLocal, SpaceReq* completion) {
    isLocal = false;
    Route* route = completion->getRoute();
    if (!m_host || !route) return;
    bool found = false;
    bool lastHadNode = false;
    Core::MemberId pivot;
    for (Route::MemberInfo& entry : route->getEntries()) {
        if (entry.m_position == GONE) continue;
        int32_t state = m_host->getPeerState(entry.m_memberId);
        lastHadNode = state != RequestHost::NO_NODE_STATE;
        pivot = entry.m_memberId;
        if (lastHadNode && state != DROPPING) {
            found = true;
            break;
        }
        entry.m_position = GONE;
    }
    if (!found && !lastHadNode) return;
    if (pivot == m_host->getLocalMemberId()) {
        isLocal = true;
        completion->setInstanceNum(0);
        return;
    }
    uint32_t previous = completion->getInstanceNum();
    completion->setInstanceNum(0);
    (void)sendTo(pivot, completion);
    completion->setInstanceNum(previous);
}

void RequestProcessor::sendNack(SpaceReq* request, SpaceNack* nack) {
    Core::ResourceId* id = request ? request->getRequestId() : nullptr;
    if (id) (void)sendTo(id->getId(), nack);
}

void RequestProcessor::sendAck(SpaceReq* request, SpaceAck* ack) {
    Core::ResourceId* id = request ? request->getRequestId() : nullptr;
    if (id) (void)sendTo(id->getId(), ack);
}

Core::Ref<Core::Exception> RequestProcessor::sendSpaceRsp(SpaceRsp* response, Core::Connection* connection) {
    if (connection) {
        Core::Ref<Core::Exception> err =
            connection->sendMsg(Core::Value::fromString(m_moduleName), Core::Value(response));
        if (err) XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "\n" << err->toString());
        return nullptr;
    }
    if (!m_host) return nullptr;
    return withFrame(m_host->deliverResponse(response), "sendSpaceRsp");
}

bool RequestProcessor::dropSpaceReqAsClient(SpaceReq*) { return m_host && !m_host->isViewAccepted(); }

bool RequestProcessor::dropSpaceReqAsOwner(SpaceReq* request) {
    if (request->isRetry() || !m_host) return false;
    uint32_t current = m_host->getAcceptedViewNum();
    uint32_t asked = request->getViewNum();
    if (asked < current && static_cast<int32_t>(current - asked) >= 0) return true;
    Core::ResourceId* id = request->getRequestId();
    if (id && m_host->getNodeKind(id->getId()) != ResponseHost::NO_NODE) return false;
    Core::Ref<Core::Exception> err(new Core::Exception(SpaceErrors::PEER_NOT_INITIALIZED, XQ_FILE,
                                                       __LINE__, "dropSpaceReqAsOwner"));
    Core::Ref<SpaceNack> nack(new SpaceNack(request, err.get()));
    (void)sendSpaceRsp(nack.get(), request->getConnection());
    return true;
}

Core::Ref<Core::Exception> RequestProcessor::process(GetSpaceStateReq* message) {
    if (!m_host) return nullptr;
    bool hasSpace = false;
    bool found = false;
    int32_t state = 0;
    XQ_RETURN_IF_ERROR(m_host->readStoredSpaceState(hasSpace, found, state));
    if (!hasSpace || !found || state != SpaceState::ready) return nullptr;
    Core::Ref<SpaceAck> ack(new SpaceAck(message));
    XQ_RETURN_IF_ERROR(m_host->deliverResponse(ack.get()));
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::processSpaceRequest(SpaceRequest* request) {
    if (request->isComplete()) return nullptr;
    SpaceReq* message = request->getMessage();
    if (!message || !message->getRequestId())
        return Core::Ref<Core::Exception>(new Core::Exception(
            SpaceErrors::REQUESTID_NOT_AVAILABLE, XQ_FILE, __LINE__, "processSpaceRequest"));
    RequestManager* manager = m_components ? m_components->m_requestManager.get() : nullptr;
    if (manager && !request->isSelfManaged()) {
        SpaceRequest* other = manager->getRequest(message->getRequestId());
        if (other && other != request) other->reset(manager);
        manager->addRequest(message->getRequestId(), request);
    }
    Core::Ref<Core::Exception> err = processSpaceReq(message);
    if (err && m_host) {
        Core::Ref<SpaceNack> nack(new SpaceNack(message, err.get()));
        (void)m_host->deliverResponse(nack.get());
    }
    return nullptr;
}

bool RequestProcessor::checkSender(SpaceReq* request) {
    Core::Connection* connection = request->getConnection();
    if (!connection || !m_host || dynamic_cast<PeerChangeReq*>(request)) return true;
    Core::MemberId sender;
    bool known = m_host->getConnectionMember(connection, sender);
    ResponseHost::NodeKind kind = known ? m_host->getNodeKind(sender) : ResponseHost::NO_NODE;
    Core::ResourceId* id = request->getRequestId();
    bool allowed = false;
    if (kind != ResponseHost::NO_NODE && id) {
        const Core::MemberId& requester = id->getId();
        bool fromRequester = requester == sender || (kind == ResponseHost::MEMBER_NODE &&
                                                     m_host->servesClient(sender, requester));
        Route* route = request->getRoute();
        bool onRoute = route && route->isExist(sender);
        int32_t instance = static_cast<int32_t>(request->getInstanceNum());
        if (instance < 0)
            // A remote client hands its own requests to the member serving
            // it; a member invocation goes straight from its requester to
            // the member it names, with no copy number.
            allowed = requester == sender && (kind == ResponseHost::REMOTE_CLIENT_NODE ||
                                              dynamic_cast<InvokeMemberReq*>(request));
        else if (instance == 0)
            // The owner hears from the requester; a completion's pivot may
            // also pass it back along the route.
            allowed = fromRequester || (dynamic_cast<CompleteReq*>(request) && onRoute);
        else
            allowed = onRoute;
    }
    if (allowed) return true;
    XQ_LOG(m_moduleName, Core::LogDefs::FINE, "request refused from a member not of the space");
    Core::Ref<Core::Exception> err(
        new Core::Exception(SpaceErrors::PEER_NOT_INITIALIZED, XQ_FILE, __LINE__, "checkSender"));
    Core::Ref<SpaceNack> nack(new SpaceNack(request, err.get()));
    (void)sendSpaceRsp(nack.get(), connection);
    return false;
}

void RequestProcessor::waitForPersister() {
    uint64_t pending = m_host->getPersisterPendingSize();
    XQ_LOG(m_moduleName, Core::LogDefs::FINER,
           "queue_size " << pending << " " << m_host->getPersisterQueueCount());
    uint32_t passes = 0;
    // A persister that goes away drains nothing more: stop waiting for it.
    while (pending > static_cast<uint64_t>(m_maxBufferSize) && m_host->hasPersister()) {
        Core::Thread::sleep(1);
        pending = m_host->getPersisterPendingSize();
        XQ_LOG(m_moduleName, Core::LogDefs::FINER, "persister is overloaded, size = " << pending);
        if (++passes % 10000 == 0)
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING,
                   "persister is overloaded, size = " << pending << " fail=" << passes);
    }
}

Core::Ref<Core::Exception> RequestProcessor::processSpaceReq(SpaceReq* request) {
    if (!m_host) return nullptr;
    if (m_host->getLocalPeerState() == SpaceMemberDescriptor::no_peer_state &&
        !dynamic_cast<PeerChangeReq*>(request)) {
        std::string text = "space_name=" + m_moduleName.str();
        Core::Ref<Core::Exception> err = XQ_ERROR(SpaceErrors::NOT_SPACE_MEMBER, text.c_str());
        Core::Ref<SpaceNack> nack(new SpaceNack(request, err.get()));
        if (SpaceRequest* issued = request->getSpaceRequest())
            issued->acknowledge(nack.get(),
                                m_components ? m_components->m_requestManager.get() : nullptr);
        return nullptr;
    }
    if (!checkSender(request)) return nullptr;
    SpaceDef* def = spaceDef();
    if (def && def->getPersistenceType() == SpaceDef::SHARED_NOTHING && m_host->isResetPending()) {
        int32_t state = 0;
        if (!m_host->getSpaceState(state))
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "SpaceState not found");
        else if (state == SpaceState::initial || state == SpaceState::loading)
            m_host->doReset();
    }
    if (def && def->getPersistenceType() == SpaceDef::SHARED_NOTHING &&
        def->getPersistencePolicy() == SpaceDef::PERSISTENCE_ASYNC && m_host->hasPersister() &&
        (dynamic_cast<PutReq*>(request) || dynamic_cast<UpdateKeyReq*>(request) ||
         dynamic_cast<TakeReq*>(request) || dynamic_cast<SyncReq*>(request)))
        waitForPersister();
    request->setTupleDef(m_host->getTupleDef());
    return withFrame(request->accept(this), "processSpaceReq");
}

Core::Ref<Core::Exception> RequestProcessor::sendSpaceReq(SpaceReq* request, Core::Connection* connection) {
    if (!connection) return withFrame(processSpaceReq(request), "sendSpaceReq");
    Core::Ref<Core::Exception> err =
        connection->sendMsg(Core::Value::fromString(m_moduleName), Core::Value(request));
    if (err) XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "\n" << err->toString());
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::processRetryMsg(StoreRetryMsg* retry) {
    SpaceReqList* list = retry ? retry->list.get() : nullptr;
    if (!list) return nullptr;
    while (!list->empty()) {
        Core::Ref<StoreRequest> first = list->takeFirst();
        auto* request = dynamic_cast<SpaceReq*>(first.get());
        // A read pended by the store comes wrapped.
        if (auto* kept = dynamic_cast<StoreSpaceReq*>(first.get())) request = kept->getRequest();
        // A bulk write that waited for its key to settle; its handler deals
        // with its own failures.
        if (auto* wait = dynamic_cast<SliceWait*>(first.get())) (void)wait->settle();
        if (request) {
            Core::Ref<Core::Exception> err = processSpaceReq(request);
            if (err) {
                Core::Ref<SpaceNack> nack(new SpaceNack(request, err.get()));
                sendNack(request, nack.get());
            }
        }
        if (list->empty()) return nullptr;
        if (m_host && !m_host->isKeyComplete(retry->key.get())) {
            m_host->pendReqs(retry->key.get(), list);
            return nullptr;
        }
    }
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::coherency(SpaceReq* request) {
    if (!m_host) return nullptr;
    request->setViewNum(m_host->getCurrentViewNum());
    request->setViewNumSet(true);
    if (request->getRoute()) return nullptr;
    Core::Ref<Route> route(new Route());
    for (const RequestHost::Candidate& candidate : m_host->getSeeders(request->getDigest())) {
        if (!candidate.isNode) {
            XQ_LOG(m_moduleName, Core::LogDefs::INFO, "Ignoring NULL node!!!");
            continue;
        }
        if (candidate.peerState == DROPPING) continue;
        route->pushBack(candidate.member);
    }
    if (route->size() == 0) return XQ_ERROR(SpaceErrors::NOT_ENOUGH_SEEDERS, "empty route");
    request->setRoute(route.get());
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::routeFromRequester(SpaceReq* request, bool& goOn) {
    goOn = false;
    XQ_RETURN_IF_ERROR(checkSpaceReq(request));
    if (dropSpaceReqAsClient(request)) return nullptr;
    XQ_RETURN_IF_ERROR(coherency(request));
    sendToOwner(goOn, request);
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(PersistReq*) {
    return Core::Ref<Core::Exception>(new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> RequestProcessor::process(ReadReq*) {
    return Core::Ref<Core::Exception>(new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> RequestProcessor::process(RouteReq*) {
    return Core::Ref<Core::Exception>(new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

bool RequestProcessor::isFirstMemberAck() const {
    SpaceDef* def = spaceDef();
    if (!def) return true;
    int32_t count = def->getReplicationCount();
    return def->getReplicationPolicy() != SpaceDef::SYNC_REPLICATION || count == 0 ||
           (count < 0 && count != -1);
}

bool RequestProcessor::isRequesterLive(SpaceReq* request) const {
    Core::ResourceId* id = request->getRequestId();
    if (!id || !m_host) return false;
    int32_t state = m_host->getPeerState(id->getId());
    if (state == RequestHost::NO_NODE_STATE)
        // A remote client served here has a node but no member state.
        return m_host->getNodeKind(id->getId()) != ResponseHost::NO_NODE;
    return state != DROPPING;
}

void RequestProcessor::answerRequester(SpaceReq* request, SpaceRsp* ack, bool alreadyComplete) {
    if (!isRequesterLive(request)) return;
    if (!alreadyComplete) {
        (void)sendTo(request->getRequestId()->getId(), ack);
        return;
    }
    Core::Ref<Core::Exception> err(new Core::Exception(SpaceErrors::SPACE_REQ_ALREADY_COMPLETE,
                                                       XQ_FILE, __LINE__, "answerRequester"));
    Core::Ref<SpaceNack> nack(new SpaceNack(request, err.get()));
    (void)sendTo(request->getRequestId()->getId(), nack.get());
}

void RequestProcessor::completeHere(SpaceReq* request) {
    Core::Ref<CompleteReq> completion(new CompleteReq(request));
    completion->setInstanceNum(0);
    completion->setRetry(request->isRetry());
    (void)process(completion.get());
}

void RequestProcessor::pivotAnswer(SpaceReq* request, SpaceRsp* ack, bool applied, bool selfComplete) {
    if (!isRequesterLive(request) || selfComplete) {
        completeHere(request);
        return;
    }
    answerRequester(request, ack, !applied);
}

namespace {

Entry* unless(bool forget, const Core::Ref<Entry>& entry) { return forget ? nullptr : entry.get(); }

}  // namespace

void RequestProcessor::ackPut(SpaceReq* request, bool forgetOldValue, OpResult* result) {
    bool forget = forgetOldValue || (spaceDef() && spaceDef()->isForgetOldValue());
    Core::Ref<PutAck> ack(new PutAck(request, result->m_entry.get(), unless(forget, result->m_oldEntry)));
    answerRequester(request, ack.get(), !result->m_isApplied);
}

void RequestProcessor::ackTake(TakeReq* request, OpResult* result) {
    Core::Ref<TakeAck> ack(new TakeAck(request, unless(request->isDoForget(), result->m_oldEntry)));
    answerRequester(request, ack.get(), !result->m_isApplied);
}

void RequestProcessor::ackLock(LockReq* request, OpResult* result) {
    Core::Ref<LockAck> ack(new LockAck(request, unless(request->isDoForget(), result->m_entry)));
    answerRequester(request, ack.get(), !result->m_isApplied);
}

void RequestProcessor::ackUnlock(UnlockReq* request, OpResult* result) {
    Core::Ref<UnlockAck> ack(new UnlockAck(request, unless(request->isDoForget(), result->m_entry)));
    answerRequester(request, ack.get(), false);
}

void RequestProcessor::ackSync(SyncReq* request) {
    Core::Ref<SyncAck> ack(new SyncAck(request, request->isOnDemand()));
    answerRequester(request, ack.get(), false);
}

void RequestProcessor::pivotPut(PutReq* request, OpResult* result) {
    bool forget = request->isDoForget() || (spaceDef() && spaceDef()->isForgetOldValue());
    Core::Ref<PutAck> ack(new PutAck(request, result->m_entry.get(), unless(forget, result->m_oldEntry)));
    pivotAnswer(request, ack.get(), result->m_isApplied, isFirstMemberAck());
}

void RequestProcessor::pivotTake(TakeReq* request, OpResult* result) {
    Core::Ref<TakeAck> ack(new TakeAck(request, unless(request->isDoForget(), result->m_oldEntry)));
    pivotAnswer(request, ack.get(), result->m_isApplied, isFirstMemberAck());
}

void RequestProcessor::pivotLock(LockReq* request, OpResult* result) {
    Core::Ref<LockAck> ack(new LockAck(request, unless(request->isDoForget(), result->m_entry)));
    pivotAnswer(request, ack.get(), result->m_isApplied, isFirstMemberAck());
}

void RequestProcessor::pivotUnlock(UnlockReq* request, OpResult* result) {
    Core::Ref<UnlockAck> ack(new UnlockAck(request, unless(request->isDoForget(), result->m_entry)));
    pivotAnswer(request, ack.get(), result->m_isApplied, isFirstMemberAck());
}

void RequestProcessor::pivotSync(SyncReq* request, OpResult* result) {
    Core::Ref<SyncAck> ack(new SyncAck(request, request->isOnDemand()));
    pivotAnswer(request, ack.get(), result->m_isApplied, false);
}

Core::Ref<Core::Exception> RequestProcessor::persistBeforeNext(
    bool& persists, bool& failed, SpaceReq* request, OpResult* result, Core::Tuple* backupTuple,
    bool sharedAllPersists, const std::function<Core::Ref<Core::Exception>()>& persist) {
    persists = false;
    failed = false;
    SpaceDef* def = spaceDef();
    bool applied = result->m_isApplied;
    if (applied && m_host)
        if (GlobalSpace* backup = m_host->getBackupSpace())
            if (Core::Ref<Core::Exception> err = backup->backupPut(backupTuple)) return err;
    persists = applied && def && m_host && m_host->willPersist();
    if (!persists || def->getPersistencePolicy() != SpaceDef::PERSISTENCE_SYNC) return nullptr;
    if (def->getPersistenceType() == SpaceDef::SHARED_ALL && result->m_isPivot && sharedAllPersists) {
        if (Core::Ref<Core::Exception> err = persist()) {
            // The write is failed (and undone where owed) instead of forwarded.
            failed = true;
            return handlePersistException(err.get(), request);
        }
    } else if (def->getPersistenceType() == SpaceDef::SHARED_NOTHING) {
        return persist();
    }
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::afterRoute(PutReq* request, OpResult* result) {
    SpaceDef* def = spaceDef();
    auto* update = dynamic_cast<PutUpdate*>(result->m_update.get());
    bool applied = result->m_isApplied;
    bool persists = false;
    bool failed = false;
    XQ_RETURN_IF_ERROR(persistBeforeNext(persists, failed, request, result, request->getTuple(), true,
                                         [&] { return persistPutOp(request, update, result); }));
    if (failed) return nullptr;
    bool isLast = false;
    sendToNext(isLast, request);
    if (request->getInstanceNum() == 0 && isFirstMemberAck()) ackPut(request, request->isDoForget(), result);
    if (isLast) pivotPut(request, result);
    if (!applied) return nullptr;
    if (persists && def->getPersistencePolicy() == SpaceDef::PERSISTENCE_ASYNC)
        XQ_RETURN_IF_ERROR(persistPutOp(request, update, result));
    if (!request->isLoad() && m_host) {
        if (update) m_host->publishUpdate(update, request->getRoute(), isLast);
        m_host->notifyLocal(update, result->m_entry.get(), result->m_oldEntry.get(),
                            result->m_entry ? result->m_entry->getInstanceNum() : request->getInstanceNum());
    }
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(CompleteReq* message) {
    if (!m_host) return nullptr;
    if (message->isFromRemoteClient()) {
        message->setFromRemoteClient(false);
        bool isLocal = false;
        sendToPivot(isLocal, message);
        if (!isLocal) return nullptr;
    }
    if (Core::Ref<Core::Exception> err = m_host->completeEntry(message))
        XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "Inconsistency detected: " << err->toString());
    bool isLast = false;
    sendToNext(isLast, message);
    if (!m_host->isViewAccepted() && m_host->getAwaitingCompletionCount() == 0) m_host->acceptView();
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::undoOp(SpaceReq* request, Core::Exception* error,
                                                    const Core::StringValue& text) {
    Core::Ref<Core::Exception> copy = error ? error->copy() : Core::Ref<Core::Exception>();
    if (copy) copy->addExceptionFrame(Core::StringValue(), text, XQ_FILE, __LINE__, "undoOp");
    Core::Ref<SpaceNack> nack(new SpaceNack(request, copy.get()));
    nack->setUndoOnFailure(true);
    return refuseAppliedWrite(request, nack.get());
}

Core::Ref<Core::Exception> RequestProcessor::refuseAppliedWrite(SpaceReq* request, SpaceNack* nack) {
    SpaceDef* def = spaceDef();
    int32_t count = def ? def->getReplicationCount() : 0;
    bool requesterCompletes =
        def && def->getReplicationPolicy() == SpaceDef::SYNC_REPLICATION && (count > 0 || count == -1);
    if (isRequesterLive(request)) {
        (void)sendTo(request->getRequestId()->getId(), nack);
        if (requesterCompletes) return nullptr;
    }
    Core::Ref<CompleteReq> completion(new CompleteReq(nack, true));
    completion->setInstanceNum(0);
    completion->setRetry(request->isRetry());
    (void)process(completion.get());
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::afterRoute(TakeReq* request, OpResult* result) {
    SpaceDef* def = spaceDef();
    auto* update = dynamic_cast<TakeUpdate*>(result->m_update.get());
    bool applied = result->m_isApplied;
    bool persists = false;
    bool failed = false;
    // A clear's takes are not written one by one to a shared store.
    XQ_RETURN_IF_ERROR(persistBeforeNext(persists, failed, request, result, request->getKeyTuple(),
                                         !request->isDoClear(),
                                         [&] { return persistTakeOp(request, update, result); }));
    if (failed) return nullptr;
    bool sharedAll = def && def->getPersistenceType() == SpaceDef::SHARED_ALL;
    bool isLast = false;
    sendToNext(isLast, request);
    if (request->getInstanceNum() == 0 && isFirstMemberAck()) ackTake(request, result);
    bool sharedAllAsync = sharedAll && def->getPersistencePolicy() == SpaceDef::PERSISTENCE_ASYNC;
    if (isLast) {
        if (applied && update && !request->isDoEvict() && !request->getTransactionId() &&
            !request->isDoClear() && m_host && m_host->willPersist() && sharedAllAsync)
            m_host->addPendingUpdate(request->getKeyTuple(), update);
        pivotTake(request, result);
    }
    if (!applied || !update || !m_host) return nullptr;
    if (persists && def->getPersistencePolicy() == SpaceDef::PERSISTENCE_ASYNC) {
        // A clear's takes are not written one by one to a shared store.
        if (sharedAll && request->isDoClear()) return nullptr;
        XQ_RETURN_IF_ERROR(persistTakeOp(request, update, result));
    }
    if (request->isDoClear()) return nullptr;
    m_host->publishUpdate(update, request->getRoute(), isLast);
    RequestHost::TakeKind kind = request->isDoExpire()  ? RequestHost::EXPIRED
                                 : request->isDoEvict() ? RequestHost::EVICTED
                                                        : RequestHost::TAKEN;
    Entry* taken = result->m_oldEntry.get();
    m_host->notifyTaken(kind, taken, taken ? taken->getInstanceNum() : request->getInstanceNum());
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::afterRoute(CommitReq* request, OpResult* result) {
    SpaceDef* def = spaceDef();
    SpaceUpdate* update = result->m_update.get();
    bool persists = result->m_isApplied && update && def && m_host && m_host->willPersist();
    // A commit's writes are persisted on the pivot alone when the store is shared.
    auto persistCommitted = [&](bool onThisMember) {
        if (!onThisMember) return;
        Core::Ref<Core::Exception> ignored;
        if (auto* put = dynamic_cast<PutUpdate*>(update))
            ignored = persistPutUpdate(put, result, request);
        else if (auto* take = dynamic_cast<TakeUpdate*>(update))
            ignored = persistTakeUpdate(take, result, request);
    };
    bool pivot = isPivot(request);
    if (persists && def->getPersistencePolicy() == SpaceDef::PERSISTENCE_SYNC)
        persistCommitted(def->getPersistenceType() == SpaceDef::SHARED_NOTHING ||
                         (def->getPersistenceType() == SpaceDef::SHARED_ALL && pivot));
    bool isLast = false;
    sendToNext(isLast, request);
    if (isLast) completeHere(request);
    if (persists && def->getPersistencePolicy() == SpaceDef::PERSISTENCE_ASYNC) persistCommitted(true);
    if (!result->m_isApplied || !update || !m_host) return nullptr;
    if (isLast) {
        if (dynamic_cast<PutUpdate*>(update)) {
            m_host->notifyLocal(update, result->m_entry.get(), result->m_oldEntry.get(),
                                result->m_entry ? result->m_entry->getInstanceNum() : 0);
        } else if (auto* take = dynamic_cast<TakeUpdate*>(update)) {
            if (result->m_oldEntry && !take->isDoClear())
                m_host->notifyTaken(RequestHost::TAKEN, result->m_oldEntry.get(),
                                    result->m_oldEntry->getInstanceNum());
        }
    }
    m_host->publishUpdate(update, request->getRoute(), true);
    return nullptr;
}

void RequestProcessor::ackGet(GetReq* request, OpResult* result) {
    Entry* entry = result->m_entry.get();
    Core::StringList* fields = request->getFieldNames();
    if (entry && fields && entry->getValueTuple()) {
        Core::Ref<Core::Tuple> cut = entry->getValueTuple()->toSubTuple(fields);
        if (cut) entry->setValueTuple(cut.get());
    }
    Core::Ref<GetAck> ack(new GetAck(request, entry, result->m_isLoadedOnMiss));
    answerRequester(request, ack.get(), false);
}

namespace {

// A clean without a route is a broken invariant; it is still answered.
void checkCleanRoute(CleanReq* request) {
    if (request->getRoute()) return;
    logFailedCondition("cleanReq->getRoute() != NULL");
}

}  // namespace

void RequestProcessor::ackClean(CleanReq* request, OpResult* result) {
    checkCleanRoute(request);
    Core::Ref<CleanAck> ack(new CleanAck(request));
    answerRequester(request, ack.get(), !result->m_isApplied);
}

void RequestProcessor::pivotClean(CleanReq* request, OpResult* result) {
    checkCleanRoute(request);
    Core::Ref<CleanAck> ack(new CleanAck(request));
    pivotAnswer(request, ack.get(), result->m_isApplied, isFirstMemberAck());
}

void RequestProcessor::ackUpdate(UpdateReq* request, OpResult* result) {
    Entry* entry = result->m_entry.get();
    if (entry && entry->getValueTuple()) {
        Core::Tuple* original = entry->getValueTuple();
        Core::Ref<Core::Tuple> copy = original->copy();
        if (copy && !copy->getTupleDef() && original->getTupleDef())
            (void)copy->setTupleDef(original->getTupleDef());
        if (copy) entry->setValueTuple(copy.get());
    }
    bool forget = request->isDoForget() || (spaceDef() && spaceDef()->isForgetOldValue());
    Core::Ref<PutAck> ack(new PutAck(request, entry, unless(forget, result->m_oldEntry)));
    answerRequester(request, ack.get(), !result->m_isApplied);
}

// ---------------------------------------------------------------------------
// What an applied write does beyond the store

bool RequestProcessor::isTransactionLogSpace() const {
    return m_components && m_components->m_spaceName == "$transaction_logs";
}

bool RequestProcessor::logsCountedWrite(const SpaceReq* request, bool transacted, const OpResult* result) const {
    SpaceDef* def = spaceDef();
    return !isSystemSpace() && !transacted && request->isRouted() && def &&
           ((def->getReplicationPolicy() == SpaceDef::ASYNC_REPLICATION && request->getInstanceNum() == 0) ||
            (def->getReplicationPolicy() == SpaceDef::SYNC_REPLICATION && result->m_isPivot));
}

Core::Ref<Core::Exception> RequestProcessor::afterCount(PutReq* request, OpResult* result, int64_t logNumber) {
    request->setLogNum(logNumber);
    request->setHasLogNum(true);
    if (logsCountedWrite(request, request->getTransactionId() != nullptr, result))
        return withFrame(logPut(request, dynamic_cast<PutUpdate*>(result->m_update.get()), result), "afterCount");
    return withFrame(afterRoute(request, result), "afterCount");
}

Core::Ref<Core::Exception> RequestProcessor::afterCount(TakeReq* request, OpResult* result, int64_t logNumber) {
    request->setLogNum(logNumber);
    request->setHasLogNum(true);
    if (logsCountedWrite(request, request->getTransactionId() != nullptr, result))
        return withFrame(logTake(request, dynamic_cast<TakeUpdate*>(result->m_update.get()), result), "afterCount");
    return withFrame(afterRoute(request, result), "afterCount");
}

Core::Ref<Core::Exception> RequestProcessor::persistPutOp(PutReq* request, PutUpdate* update, OpResult* result) {
    // A transacted put is persisted by its commit; a load is already there.
    if (request->getTransactionId() || request->isLoad()) return nullptr;
    return withFrame(persistPutUpdate(update, result, request), "persistPutOp");
}

Core::Ref<Core::Exception> RequestProcessor::persistTakeOp(TakeReq* request, TakeUpdate* update, OpResult* result) {
    // An eviction only frees memory: the persistent store keeps the entry.
    if (request->getTransactionId() || request->isDoEvict()) return nullptr;
    return withFrame(persistTakeUpdate(update, result, request), "persistTakeOp");
}

Core::Ref<Core::Exception> RequestProcessor::persistPutUpdate(PutUpdate* update, OpResult* result, SpaceReq* request) {
    return persistUpdate(update, result, request, true, "persistPutUpdate", [&](PersisterSpace* persister) {
        return persister->persistPut(update, result->m_storedEntry.get());
    });
}

Core::Ref<Core::Exception> RequestProcessor::persistTakeUpdate(TakeUpdate* update, OpResult* result, SpaceReq* request) {
    return persistUpdate(update, result, request, false, "persistTakeUpdate",
                         [&](PersisterSpace* persister) { return persister->persistTake(update); });
}

Core::Ref<Core::Exception> RequestProcessor::persistUpdate(
    SpaceUpdate* update, OpResult* result, SpaceReq* request, bool beginFirst, const char* operation,
    const std::function<Core::Ref<Core::Exception>(PersisterSpace*)>& write) {
    SpaceDef* def = spaceDef();
    if (!result || !result->m_isApplied || !def) return nullptr;
    PersisterSpace* persister = m_components->m_persisterSpace.get();
    EntryManager* store = m_components->m_entryManager;
    switch (def->getPersistenceType()) {
        case SpaceDef::SHARED_NOTHING: {
            if (beginFirst && store && result->m_storedEntry) (void)store->beginPersist(result->m_storedEntry.get());
            Core::Ref<Core::Exception> err = persister ? write(persister) : nullptr;
            // The entry store keeps the failed write for another try; the request goes on.
            if (err && store) store->handlePersistException(err.get());
            return nullptr;
        }
        case SpaceDef::SHARED_ALL:
            if (def->getPersistencePolicy() == SpaceDef::PERSISTENCE_ASYNC) {
                if (!request) {
                    logFailedCondition("spaceReq != NULL");
                    return nullptr;
                }
                if (m_host) m_host->addPendingUpdate(request->getKeyTuple(), update);
                return nullptr;
            }
            return withFrame(persister ? write(persister) : nullptr, operation);
        default:
            return nullptr;
    }
}

Core::Ref<Core::Exception> RequestProcessor::handlePersistException(Core::Exception* error, SpaceReq* request) {
    if (dynamic_cast<CommitReq*>(request)) {
        XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "write action failed from persistence for commit");
        return nullptr;
    }
    Core::Ref<Core::Exception> copy = error ? error->copy() : Core::Ref<Core::Exception>();
    // The requester's completion undoes a shared write by this code.
    if (copy) copy->addExceptionFrame(SpaceErrors::PERSISTER_FAILURE, XQ_FILE, __LINE__, "handlePersistException");
    Core::Ref<SpaceNack> nack(new SpaceNack(request, copy.get()));
    return refuseAppliedWrite(request, nack.get());
}

Core::Ref<Core::Exception> RequestProcessor::logPut(PutReq* request, PutUpdate* update, OpResult* result) {
    Core::Ref<TransactionLog> record = Space::createTransactionLog(request->getRequestId(), update);
    result->m_pendingStep = OpResult::ROUTE_ANSWER;
    TransactionLogSpace* log = m_host ? m_host->getTransactionLogSpace() : nullptr;
    if (!log) return XQ_ERROR(SpaceErrors::SITE_NOT_ROUTED, "no site-replication log");
    return withFrame(log->putTransactionLogAsync(m_components->m_actor, result, record.get(), request->getLogNum(), true),
                     "logPut");
}

Core::Ref<Core::Exception> RequestProcessor::logTake(TakeReq* request, TakeUpdate* update, OpResult* result) {
    Core::Ref<TransactionLog> record = Space::createTransactionLog(request->getRequestId(), update);
    result->m_pendingStep = OpResult::ROUTE_ANSWER;
    TransactionLogSpace* log = m_host ? m_host->getTransactionLogSpace() : nullptr;
    if (!log) return XQ_ERROR(SpaceErrors::SITE_NOT_ROUTED, "no site-replication log");
    return withFrame(log->putTransactionLogAsync(m_components->m_actor, result, record.get(), request->getLogNum(), true),
                     "logTake");
}

Core::Ref<Core::Exception> RequestProcessor::routePut(PutUpdate* update, OpResult* result) {
    result->m_pendingStep = OpResult::ROUTE_ANSWER;
    RouterSpace* router = m_host ? m_host->getRouterSpace() : nullptr;
    if (!router) return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, "no router is attached");
    return withFrame(router->routePutAsync(update, result), "routePut");
}

Core::Ref<Core::Exception> RequestProcessor::routeTake(TakeUpdate* update, OpResult* result) {
    result->m_pendingStep = OpResult::ROUTE_ANSWER;
    RouterSpace* router = m_host ? m_host->getRouterSpace() : nullptr;
    if (!router) return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, "no router is attached");
    return withFrame(router->routeTakeAsync(update, result), "routeTake");
}

Core::Ref<Core::Exception> RequestProcessor::routeTransactionLog(PutUpdate* update, OpResult* result) {
    TransactionLogSpace* log = m_host ? m_host->getTransactionLogSpace() : nullptr;
    if (!isTransactionLogSpace() || !log) logFailedCondition("transactionLogSpace != NULL");
    if (!log) return XQ_ERROR(SpaceErrors::SITE_NOT_ROUTED, "no site-replication log");
    Core::Ref<TransactionLog> record;
    Core::Tuple* tuple = update && update->getNewEntry() ? update->getNewEntry()->getValueTuple() : nullptr;
    XQ_RETURN_IF_ERROR(log->fromTuple(record, tuple));
    result->m_pendingStep = OpResult::ROUTE_ANSWER;
    RouterSpace* router = m_host->getRouterSpace();
    if (!router) return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, "no router is attached");
    bool undo = result->m_request && result->m_request->isUndoOnFailure();
    return withFrame(router->routeTransactionAsync(record.get(), result, result->m_oldEntry != nullptr, undo),
                     "routeTransactionLog");
}

Core::Ref<Core::Exception> RequestProcessor::failHandOff(SpaceReq* request, Core::Ref<Core::Exception> error) {
    // The write has begun on this member (and, under synchronous
    // replication, before it): refusing it without an undo would leave the
    // key in transition for good.
    XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "write not handed to the site log or router: " << error->getLastCause().str());
    return withFrame(undoOp(request, error.get(), error->getLastCause()), "failHandOff");
}

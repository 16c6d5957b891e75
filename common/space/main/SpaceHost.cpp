#include "common/space/main/SpaceHost.h"

#include <ctime>

#include "common/gmp/Gmp.h"
#include "common/gmp/SpaceGroupEvent.h"
#include "common/remote/RemoteClientInfo.h"
#include "common/remote/RemoteClientNode.h"
#include "common/space/listener/ListenerDef.h"
#include "common/space/listener/ListenerSession.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/LocalNode.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/NodeManager.h"
#include "common/space/main/PeerChangeProcessor.h"
#include "common/space/main/RemoteNode.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/ResponseProcessor.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/main/SpaceStateManager.h"
#include "common/space/main/StoreRetryMsg.h"
#include "common/space/main/View.h"
#include "common/space/main/message/CompleteReq.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/message/SpaceRsp.h"
#include "common/space/main/message/SpaceUpdate.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/system/SpaceState.h"
#include "core/lang/Cast.h"
#include "core/lang/CoreErrors.h"
#include "core/model/Actor.h"
#include "core/system/Log.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "core/services/transport/base/UcConnection.h"

namespace {

using Err = Core::Ref<Core::Exception>;

// Request ids are unique per member across its spaces.
std::atomic<uint64_t> g_nextRequestNum{0};

}  // namespace

SpaceHost::SpaceHost(SpaceComponents* components)
    : m_components(components), m_lock(new Core::Mutex()) {
    if (components) {
        m_moduleName = components->m_moduleName;
        m_spaceName = components->m_spaceName;
    }
}

SpaceHost::~SpaceHost() = default;

WatchedSpace* SpaceHost::getWatchedSpace() const {
    return m_components ? m_components->m_watchedSpace.get() : nullptr;
}

void SpaceHost::setLocalMember(MemberDescriptor* member) {
    m_localMember = Core::Ref<MemberDescriptor>::share(member);
}

void SpaceHost::setFullSpaceDef(FullSpaceDef* def) { m_fullSpaceDef = Core::Ref<FullSpaceDef>::share(def); }

// ---- what the actor hands over ----

Err SpaceHost::processSpaceGroupEvent(SpaceGroupEvent* event) {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    if (!nodes || !event) return Err();
    // A first event starts the view numbers afresh.
    if (event->isInitial()) m_hasReportedAccept = false;
    if (Err err = nodes->processSpaceGroupEvent(event)) return XQ_TRACE(err);
    return Err();
}

Node* SpaceHost::findNode(const Core::MemberId& member) const {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    return nodes ? nodes->getNode(member) : nullptr;
}

// ---- RequestOwner ----

bool SpaceHost::hasStateManager() const { return m_components && m_components->m_stateManager; }

bool SpaceHost::getSpaceState(int32_t& state) const {
    state = 0;
    SpaceStateManager* manager = m_components ? m_components->m_stateManager : nullptr;
    if (!manager) return false;
    Core::Ref<SpaceState> record = manager->getSpaceStateCopy();
    if (!record) return false;
    state = record->m_state;
    return true;
}

Err SpaceHost::postToActor(Core::Object* object, int32_t priority) {
    Core::ObjectHandler* actor = m_components ? m_components->m_actor : nullptr;
    if (!actor) return XQ_ERROR(Core::CoreErrors::ACTOR_STOPPED, "postToActor");
    if (Err err = actor->handleObject(object, priority)) return XQ_TRACE(err);
    return Err();
}

bool SpaceHost::hasNodeManager() const { return m_components && m_components->m_nodeManager; }

bool SpaceHost::hasNode(const Core::MemberId& member) const { return findNode(member) != nullptr; }

// ---- ResponseHost ----

Core::MemberId SpaceHost::getLocalMemberId() const {
    if (m_localMember) return m_localMember->getMemberId();
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    LocalNode* local = nodes ? nodes->getLocalNode() : nullptr;
    if (local && local->getMemberDescriptor()) return local->getMemberDescriptor()->getMemberId();
    return Core::MemberId();
}

ResponseHost::NodeKind SpaceHost::getNodeKind(const Core::MemberId& member) const {
    Node* node = findNode(member);
    if (!node) return NO_NODE;
    // The usual answer first, without walking the node's classes.
    if (Core::isExactly<RemoteNode>(node)) return MEMBER_NODE;
    if (dynamic_cast<RemoteClientNode*>(node)) return REMOTE_CLIENT_NODE;
    if (dynamic_cast<RemoteNode*>(node) || dynamic_cast<LocalNode*>(node)) return MEMBER_NODE;
    return OTHER_NODE;
}

Err SpaceHost::sendToMember(const Core::MemberId& member, const Core::StringValue& key, SpaceRsp* response) {
    return sendObject(member, MEMBER_NODE, key, response);
}

Err SpaceHost::sendToRemoteClient(const Core::MemberId& member, const Core::StringValue& key, SpaceRsp* response,
                                  bool relay, bool all) {
    auto* client = dynamic_cast<RemoteClientNode*>(findNode(member));
    if (!client) return Err();
    return client->send(Core::Value::fromString(key), Core::Value(static_cast<Core::Object*>(response)), relay, all);
}

// The view's own number, which a change moves on at its acceptance: a
// request stamped while the change synchronises must not look stale to an
// owner that has accepted it (the node manager's current number stays on
// the old view until the change is synched).
uint32_t SpaceHost::getCurrentViewNum() const { return getAcceptedViewNum(); }

Core::TupleDef* SpaceHost::getTupleDef() const {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    return store ? store->getTupleDef() : nullptr;
}

bool SpaceHost::hasRequestProcessor() const { return m_components && m_components->m_requestProcessor; }

Err SpaceHost::processSpaceReq(SpaceReq* request) {
    RequestProcessor* requests = m_components ? m_components->m_requestProcessor : nullptr;
    if (!requests) return Err();
    return requests->processSpaceReq(request);
}

Err SpaceHost::sendNack(SpaceNack* nack) {
    RequestProcessor* requests = m_components ? m_components->m_requestProcessor : nullptr;
    Core::ResourceId* id = nack ? nack->getRequestId() : nullptr;
    if (!requests || !id) return Err();
    return requests->sendTo(id->getId(), nack);
}

Err SpaceHost::createRequestId(Core::Ref<Core::ResourceId>& id) {
    const Core::MemberId local = getLocalMemberId();
    if (local == Core::MemberId()) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "no local member");
    id = Core::Ref<Core::ResourceId>(new Core::ResourceId(local, ++g_nextRequestNum));
    return Err();
}

void SpaceHost::continueExpireScan() {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (!store) return;
    if (store->getExpireCount() > 0) store->setExpireCount(store->getExpireCount() - 1);
    (void)store->scanForExpiration(false);
}

void SpaceHost::handlePersistException(Core::Exception* error) {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (store) store->handlePersistException(error);
}

void SpaceHost::completeTriggerSync(SpaceReq* waiting, Core::ResourceId* requestId, Core::Tuple* key) {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (!store) return;
    Core::Ref<OpResult> result(waiting ? new OpResult(waiting) : new OpResult());
    (void)store->completeTriggerSync(result.get(), requestId, key);
}

bool SpaceHost::isViewAccepted() const {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    return !nodes || nodes->m_isAccepted;
}

void SpaceHost::acceptView() {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    if (nodes && !nodes->m_isAccepted && !hasRequestsInProgress()) (void)nodes->acceptView();
}

Err SpaceHost::continueSync(int32_t batches, int32_t count) {
    PeerChangeProcessor* peers = m_components ? m_components->m_peerChangeProcessor.get() : nullptr;
    RedistributionSync* sync = peers ? peers->getSync() : nullptr;
    if (!sync) return Err();
    (void)batches;
    return sync->continueSync(count);
}

Err SpaceHost::syncAnswered(Core::ResourceId* requestId) {
    PeerChangeProcessor* peers = m_components ? m_components->m_peerChangeProcessor.get() : nullptr;
    return peers ? peers->syncAnswered(requestId) : Err();
}

// ---- RequestHost ----

int32_t SpaceHost::getPeerState(const Core::MemberId& member) const {
    Node* node = findNode(member);
    return node ? static_cast<int32_t>(node->getPeerState()) : NO_NODE_STATE;
}

int32_t SpaceHost::getLocalPeerState() const {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    LocalNode* local = nodes ? nodes->getLocalNode() : nullptr;
    if (local) return local->getPeerState();
    PeerChangeProcessor* peers = m_components ? m_components->m_peerChangeProcessor.get() : nullptr;
    return peers ? static_cast<int32_t>(peers->getPeerState()) : NO_NODE_STATE;
}

uint64_t SpaceHost::getSeederCount() const {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    return nodes ? nodes->getSeederNodes().size() : 0;
}

uint32_t SpaceHost::getAcceptedViewNum() const {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    return nodes && nodes->getView() ? nodes->getView()->m_acceptedViewNum : 0;
}

std::vector<RequestHost::Candidate> SpaceHost::getSeeders(uint64_t digest) const {
    std::vector<Candidate> out;
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    View* view = nodes ? nodes->getView() : nullptr;
    if (!view) return out;
    Core::Ref<Core::Vector> seeders = view->getSeeders(digest);
    if (!seeders) return out;
    for (uint64_t i = 0; i < seeders->size(); ++i) {
        auto* node = dynamic_cast<Node*>(seeders->getValueByPos(i)->getObject());
        MemberDescriptor* md = node ? node->getMemberDescriptor() : nullptr;
        if (!md) {
            out.push_back(Candidate{false, Core::MemberId(), NO_NODE_STATE});
            continue;
        }
        out.push_back(Candidate{true, md->getMemberId(), static_cast<int32_t>(node->getPeerState())});
    }
    return out;
}

Err SpaceHost::sendObject(const Core::MemberId& member, NodeKind kind, const Core::StringValue& key,
                          Core::Object* object) {
    Node* node = findNode(member);
    const Core::Value header = Core::Value::fromString(key);
    const Core::Value body(object);
    if (auto* remote = dynamic_cast<RemoteNode*>(node)) return remote->send(header, body);
    if (auto* client = dynamic_cast<RemoteClientNode*>(node))
        return client->send(header, body, kind == REMOTE_CLIENT_NODE, false);
    return Err();
}

bool SpaceHost::getConnectionMember(Core::Connection* connection, Core::MemberId& member) const {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    if (!nodes || !connection) return false;
    const NodeManager::NodeMap& all = nodes->getNodes();
    for (auto it = all.begin(); it != all.end(); ++it) {
        Node* node = it.value().get();
        Core::Connection* c = nullptr;
        if (auto* remote = dynamic_cast<RemoteNode*>(node))
            c = remote->getUcConnection();
        else if (auto* client = dynamic_cast<RemoteClientNode*>(node))
            c = client->getConnection();
        if (c == connection && node->getMemberDescriptor()) {
            member = node->getMemberDescriptor()->getMemberId();
            return true;
        }
    }
    return false;
}

bool SpaceHost::servesClient(const Core::MemberId& proxy, const Core::MemberId& client) const {
    auto* node = dynamic_cast<RemoteClientNode*>(findNode(client));
    if (!node) return false;
    for (const Core::Ref<Node>& p : node->getProxyNodes())
        if (p && p->getMemberDescriptor() && p->getMemberDescriptor()->getMemberId() == proxy) return true;
    return false;
}

// Queued rather than handled at once: the request processing that answers
// here may itself have been started by an answer (a redistribution's next
// sync after the last one failed), and handling the new answer inside it
// would nest once per entry.
Err SpaceHost::deliverResponse(SpaceRsp* response) {
    if (m_components && m_components->m_actor) return postToActor(response, DELIVERY_PRIORITY);
    ResponseProcessor* responses = m_components ? m_components->m_responseProcessor : nullptr;
    if (!responses) return Err();
    return responses->processSpaceRsp(response);
}

bool SpaceHost::isResetPending() const {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    return store && store->isResetPending();
}

void SpaceHost::doReset() {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (store) store->doReset();
}

bool SpaceHost::isKeyComplete(Core::Tuple* key) const {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    return !store || store->isComplete(key);
}

void SpaceHost::pendReqs(Core::Tuple* key, SpaceReqList* list) {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (store) store->pendReqs(key, list);
}

Err SpaceHost::completeEntry(CompleteReq* completion) {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (!store || !completion) return Err();
    Core::Ref<OpResult> result(new OpResult());
    if (Err err = store->complete(result.get(), completion)) return XQ_TRACE(err);
    return Err();
}

uint64_t SpaceHost::getAwaitingCompletionCount() const {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    return store ? store->getSpaceReqCount() : 0;
}

void SpaceHost::publishUpdate(SpaceUpdate* update, Route* route, bool offRoute) {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    if (!nodes || !update) return;
    // Both results are the listeners' loss, not the writer's.
    if (offRoute) (void)nodes->sendSpaceUpdate(update, route);
    (void)nodes->sendSpaceUpdateToRemoteClients(update);
}

bool SpaceHost::willPersist() const {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    return store && store->willPersist();
}

void SpaceHost::addPendingUpdate(Core::Tuple* key, SpaceUpdate* update) {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (store) store->addPendingUpdate(key, update);
}

// ---- ViewChangeStore ----

bool SpaceHost::hasRequestsInProgress() const { return getAwaitingCompletionCount() > 0; }

void SpaceHost::retryOutstandingReqs() {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (store) store->retryOutstandingReqs();
}

void SpaceHost::retryDroppedReqs() {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (store) store->retryDroppedReqs();
}

Err SpaceHost::completeViewSync() {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    return store ? store->completeViewSync() : Err();
}

Err SpaceHost::revisitLockedEntries() {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    return store ? store->revisitLockedEntries() : Err();
}

Err SpaceHost::revisitTransactedEntries() {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    return store ? store->revisitTransactedEntries() : Err();
}

// ---- SyncHost ----

Err SpaceHost::nextSyncEntry(Core::Ref<Entry>& entry, Core::Ref<Core::Vector>& seeders) {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (!store) return Err();
    return store->nextSyncEntry(entry, seeders);
}

void SpaceHost::resetSyncWalk() {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (store) store->resetSync();
}

void SpaceHost::cancelSyncWalk() {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (store) store->cancelSync();
}

Err SpaceHost::processRequest(SpaceRequest* request) {
    RequestProcessor* requests = m_components ? m_components->m_requestProcessor : nullptr;
    if (!requests) return Err();
    return requests->processSpaceRequest(request);
}

Err SpaceHost::syncedView(uint32_t viewNum) {
    Gmp* gmp = m_components ? m_components->m_gmp : nullptr;
    return gmp ? gmp->syncedView(m_spaceName, viewNum) : Err();
}

bool SpaceHost::isRecoveringSharedNothing() const {
    SpaceDef* def = m_components ? m_components->m_spaceDef.get() : nullptr;
    if (!def || def->getPersistenceType() != SpaceDef::SHARED_NOTHING) return false;
    int32_t state = 0;
    return getSpaceState(state) && state == SpaceState::recover;
}

// ---- PeerChangeHost ----

Err SpaceHost::joinSpace() {
    Gmp* gmp = m_components ? m_components->m_gmp : nullptr;
    Core::ObjectHandler* actor = m_components ? m_components->m_actor : nullptr;
    if (!gmp || !actor) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "joinSpace");
    return gmp->joinSpace(m_spaceName, actor, GROUP_EVENT_PRIORITY);
}

Err SpaceHost::leaveSpace() {
    Gmp* gmp = m_components ? m_components->m_gmp : nullptr;
    if (!gmp) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "leaveSpace");
    return gmp->leaveSpace(m_spaceName);
}

Err SpaceHost::prepareSeeder() {
    Gmp* gmp = m_components ? m_components->m_gmp : nullptr;
    if (!gmp) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "prepareSeeder");
    return gmp->prepareSeeder(m_spaceName);
}

Err SpaceHost::prepareLeech() {
    Gmp* gmp = m_components ? m_components->m_gmp : nullptr;
    if (!gmp) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "prepareLeech");
    return gmp->prepareLeech(m_spaceName);
}

// Reported once per view: every completion that finds the store idle while
// the view waits for acceptance tries again.
Err SpaceHost::acceptedView(uint32_t viewNum) {
    Gmp* gmp = m_components ? m_components->m_gmp : nullptr;
    if (!gmp || (m_hasReportedAccept && m_reportedAcceptView == viewNum)) return Err();
    m_hasReportedAccept = true;
    m_reportedAcceptView = viewNum;
    return gmp->acceptedView(m_spaceName, viewNum);
}

Err SpaceHost::rehandle(SpaceRequest* request) { return postToActor(request, REHANDLE_PRIORITY); }

void SpaceHost::clearEntries() {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (store) store->clearEntries();
}

Err SpaceHost::sendViewNum() {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    return nodes ? nodes->sendViewNum() : Err();
}

// ---- EntryStoreHost ----

bool SpaceHost::isViewSynched() const {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    return !nodes || nodes->m_isSynched;
}

Err SpaceHost::post(Core::Object* object, int priority) { return postToActor(object, priority); }

Err SpaceHost::readEntry(Core::FileData*, Core::Ref<Core::Tuple>&) {
    // Evicted entries are read back by the data store, which a space
    // without a persister does not have.
    return XQ_ERROR(SpaceErrors::METHOD_NOT_SUPPORTED, "readEntry");
}

int64_t SpaceHost::nowSeconds() const { return static_cast<int64_t>(std::time(nullptr)); }

bool SpaceHost::isGoneFromRoute(const Core::MemberId& member) const {
    Node* node = findNode(member);
    return !node || node->getPeerState() == SpaceMemberDescriptor::seeder_to_drop_state;
}

std::vector<Core::MemberId> SpaceHost::getDroppedSeeders() const {
    std::vector<Core::MemberId> out;
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    if (!nodes) return out;
    for (uint64_t i = 0; i < nodes->m_droppedSeeders.size(); ++i) out.push_back(nodes->m_droppedSeeders[i]);
    return out;
}

int32_t SpaceHost::getSpaceState() const {
    int32_t state = 0;
    return getSpaceState(state) ? state : -1;
}

uint32_t SpaceHost::getInstanceNum(uint64_t digest) const {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    View* view = nodes ? nodes->getView() : nullptr;
    LocalNode* local = nodes ? nodes->getLocalNode() : nullptr;
    if (!view || !local) return NO_INSTANCE_NUM;
    return view->getInstanceNum(local, digest);
}

MemberDescriptor* SpaceHost::getLocalMember() const {
    if (m_localMember) return m_localMember.get();
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    LocalNode* local = nodes ? nodes->getLocalNode() : nullptr;
    return local ? local->getMemberDescriptor() : nullptr;
}

Core::Ref<Core::Vector> SpaceHost::getSyncSeeders(uint64_t digest) const {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    View* view = nodes ? nodes->getView() : nullptr;
    return view ? view->getSyncSeeders(digest) : Core::Ref<Core::Vector>();
}

int32_t SpaceHost::getMaxInstanceNum() const {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    return nodes ? nodes->getMaxInstanceNum() : -1;
}

Err SpaceHost::process(Core::Object* object) {
    auto* actor = dynamic_cast<Core::Actor*>(m_components ? m_components->m_actor : nullptr);
    if (!actor) return XQ_ERROR(Core::CoreErrors::ACTOR_STOPPED, "process");
    actor->processObject(object);
    return Err();
}

// ---- SpaceActorHost ----

Err SpaceHost::processSpaceRequest(SpaceRequest* request) {
    RequestProcessor* requests = m_components ? m_components->m_requestProcessor : nullptr;
    return requests ? requests->processSpaceRequest(request) : Err();
}

void SpaceHost::sendNack(SpaceReq* request, SpaceNack* nack) {
    RequestProcessor* requests = m_components ? m_components->m_requestProcessor : nullptr;
    if (requests) requests->sendNack(request, nack);
}

Err SpaceHost::processRetryMsg(StoreRetryMsg* retry) {
    RequestProcessor* requests = m_components ? m_components->m_requestProcessor : nullptr;
    return requests ? requests->processRetryMsg(retry) : Err();
}

Err SpaceHost::processSpaceRsp(SpaceRsp* response) {
    ResponseProcessor* responses = m_components ? m_components->m_responseProcessor : nullptr;
    return responses ? responses->processSpaceRsp(response) : Err();
}

Err SpaceHost::processSpaceUpdate(SpaceUpdate* update) {
    ResponseProcessor* responses = m_components ? m_components->m_responseProcessor : nullptr;
    return responses ? responses->processSpaceUpdate(update) : Err();
}

bool SpaceHost::isSystemSpace() const {
    return Space::isSystemSpaceName(m_spaceName) ||
           (m_components && m_components->m_kind == SpaceComponents::SYSTEM_SPACE);
}

Core::StringValue SpaceHost::getMetaspaceName() const {
    Gmp* gmp = m_components ? m_components->m_gmp : nullptr;
    return gmp ? gmp->getMetaspaceName() : Core::StringValue();
}

#define XQ_STORE_CALL(call)                                                                    \
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;                \
    return store ? store->call : Err()

Err SpaceHost::scanForOutstandingReqs() { XQ_STORE_CALL(scanForOutstandingReqs()); }
Err SpaceHost::scanForEviction() { XQ_STORE_CALL(scanForEviction()); }
Err SpaceHost::scanForExpiration(bool periodic) { XQ_STORE_CALL(scanForExpiration(periodic)); }
Err SpaceHost::scanForPersist() { XQ_STORE_CALL(scanForPersist()); }
Err SpaceHost::scanForSNPersist() { XQ_STORE_CALL(scanForSNPersist()); }
Err SpaceHost::collectSpaceStats() { XQ_STORE_CALL(collectSpaceStats()); }
Err SpaceHost::clearConsistencyCheckMap() { XQ_STORE_CALL(clearConsistencyCheckMap()); }
Err SpaceHost::commitTransaction(Core::ResourceId* transactionId) { XQ_STORE_CALL(commitTransaction(transactionId)); }
Err SpaceHost::rollbackTransaction(Core::ResourceId* transactionId) {
    XQ_STORE_CALL(rollbackTransaction(transactionId));
}
Err SpaceHost::addIndexToBuild(Core::IndexDef* def) { XQ_STORE_CALL(addIndexToBuild(def)); }
Err SpaceHost::buildIndexes() { XQ_STORE_CALL(buildIndexes()); }
Err SpaceHost::continueBuildIndexes() { XQ_STORE_CALL(continueBuildIndexes()); }

#undef XQ_STORE_CALL

void SpaceHost::dropIndex(Core::IndexDef* def) {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (store) store->dropIndex(def);
}

int32_t SpaceHost::getPersistInterval() const {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    return store ? static_cast<int32_t>(store->getPersistInterval()) : SpaceActorHost::getPersistInterval();
}

Err SpaceHost::sendToRemoteClients(Core::Map* map) {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    return nodes ? nodes->sendToRemoteClients(map) : Err();
}

void SpaceHost::addRemoteClientNode(Core::Object* info) {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    auto* client = dynamic_cast<RemoteClientInfo*>(info);
    if (nodes && client) nodes->addRemoteClientNode(client);
}

void SpaceHost::updateRemoteClientInfo(Core::Object* info) {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    auto* client = dynamic_cast<RemoteClientInfo*>(info);
    if (nodes && client) nodes->updateRemoteClientInfo(client);
}

Err SpaceHost::removeRemoteClientNode(const Core::MemberId& id) {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    return nodes ? nodes->removeRemoteClientNode(id) : Err();
}

// The session is filed under the member its listener id names; who may
// attach one was checked where the "$listeners" row was written.
void SpaceHost::addListenerSession(Core::Object* listenerDef) {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    auto* def = dynamic_cast<ListenerDef*>(listenerDef);
    if (nodes && def) nodes->addListenerSession(Core::Ref<ListenerSession>(new ListenerSession(def)).get());
}

void SpaceHost::removeListenerSession(Core::ResourceId* listenerId) {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    if (nodes && listenerId) nodes->removeListenerSession(listenerId);
}

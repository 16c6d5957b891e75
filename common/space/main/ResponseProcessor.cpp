#include "common/space/main/ResponseProcessor.h"

#include <ostream>
#include <string>

#include "common/remote/ProxyResponder.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/CancelAck.h"
#include "common/space/main/message/CleanAck.h"
#include "common/space/main/message/ClearAck.h"
#include "common/space/main/message/ClearAllReq.h"
#include "common/space/main/message/CompleteReq.h"
#include "common/space/main/message/CursorAck.h"
#include "common/space/main/message/CursorAllReq.h"
#include "common/space/main/message/ForwardReq.h"
#include "common/space/main/message/GenericAck.h"
#include "common/space/main/message/GenericManyReq.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/GetAllEntryCountReq.h"
#include "common/space/main/message/GetEntryCountAck.h"
#include "common/space/main/message/InvokeReq.h"
#include "common/space/main/message/InvokeRsp.h"
#include "common/space/main/message/LoadReq.h"
#include "common/space/main/message/LockAck.h"
#include "common/space/main/message/MapAck.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/main/message/QueryAllReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/SpaceUpdate.h"
#include "common/space/main/message/SyncAck.h"
#include "common/space/main/message/SyncReq.h"
#include "common/space/main/message/TakeAck.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/TriggerSyncAck.h"
#include "common/space/main/message/UnlockAck.h"
#include "common/space/main/message/UpdateAllReq.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/watchdog/WatchedSpace.h"
#include "core/collection/HashMap.h"
#include "core/collection/Map.h"
#include "core/collection/Tuple.h"
#include "core/lang/Assert.h"
#include "core/lang/Cast.h"
#include "core/model/AfterTurn.h"
#include "core/system/Log.h"

namespace {

Core::Value memberKey(const Core::MemberId& id) { return Core::Value::fromString(id.toString()); }

Core::Map* mapOf(SpaceRsp* response) {
    auto* objectAck = dynamic_cast<ObjectAck*>(response);
    return objectAck ? dynamic_cast<Core::Map*>(objectAck->getObject()) : nullptr;
}

SpaceReq* messageOf(SpaceRequest* request) { return request ? request->getMessage() : nullptr; }

// Completion clears the message's pointer back to its request, so a request
// whose message still points at it has not completed yet.
bool inFlight(SpaceRequest* request) {
    SpaceReq* msg = messageOf(request);
    return msg && msg->getSpaceRequest() == request;
}

Core::Ref<Core::Exception> traced(Core::Ref<Core::Exception> err, const char* function) {
    if (err) err->trace(XQ_FILE, __LINE__, function);
    return err;
}

}  // namespace

ResponseProcessor::ResponseProcessor() = default;

ResponseProcessor::~ResponseProcessor() = default;

void ResponseProcessor::initialize(SpaceComponents* components) {
    if (components != m_components.get())
        m_components = Core::Ref<SpaceComponents>::share(components);
    m_moduleName = components ? components->m_moduleName : Core::StringValue();
}

RequestManager* ResponseProcessor::requestManager() const {
    return m_components ? m_components->m_requestManager.get() : nullptr;
}

ResponseHost* ResponseProcessor::host() const {
    return m_components ? m_components->m_responseHost.get() : nullptr;
}

WatchedSpace* ResponseProcessor::watchedSpace() const {
    return host() ? host()->getWatchedSpace() : nullptr;
}

bool ResponseProcessor::isRemoteClient() const { return host() && host()->isRemoteClient(); }

bool ResponseProcessor::needsCompletion() const {
    SpaceDef* def = m_components ? m_components->m_spaceDef.get() : nullptr;
    if (!def || def->getReplicationPolicy() != SpaceDef::SYNC_REPLICATION) return false;
    int32_t count = def->getReplicationCount();
    return count > 0 || count == -1;
}

uint32_t ResponseProcessor::getViewNum() const {
    if (!host()) return 0;
    return host()->isRemoteClient() ? host()->getRemoteViewNum() : host()->getCurrentViewNum();
}

Core::Ref<SpaceRequest> ResponseProcessor::find(SpaceRsp* response) const {
    RequestManager* manager = requestManager();
    if (!manager || !response || !response->getRequestId()) return nullptr;
    return Core::Ref<SpaceRequest>::share(manager->getRequest(response->getRequestId()));
}

void ResponseProcessor::acknowledge(SpaceRequest* request, SpaceAck* ack) {
    if (request) request->acknowledge(ack, requestManager());
}

void ResponseProcessor::rewatch(SpaceRequest* request, int32_t group) {
    WatchedSpace* ws = watchedSpace();
    if (!ws) return;
    ws->removeRequest(request);
    ws->addRequest(static_cast<WatchedSpace::Group>(group), request);
}

// ---------------------------------------------------------------------------
// Delivery

Core::Ref<Core::Exception> ResponseProcessor::processSpaceRsp(SpaceRsp* response) {
    if (!response) return nullptr;
    ResponseHost* h = host();
    if (h && !h->isRemoteClient()) {
        Core::MemberId requester;
        if (response->getRequestId()) requester = response->getRequestId()->getId();
        if (requester != h->getLocalMemberId()) {
            // Made elsewhere: this member only passes it on, or drops it.
            switch (h->getNodeKind(requester)) {
                case ResponseHost::MEMBER_NODE:
                    if (dynamic_cast<InvokeRsp*>(response))
                        (void)h->sendToMember(requester, m_moduleName, response);
                    break;
                case ResponseHost::REMOTE_CLIENT_NODE: {
                    bool relay = false;
                    if (!response->getConnection()) {
                        relay = true;
                    } else if (auto* invoke = dynamic_cast<InvokeRsp*>(response)) {
                        relay = invoke->isFromRemoteClient();
                        invoke->setFromRemoteClient(false);
                    }
                    (void)h->sendToRemoteClient(requester, m_moduleName, response, relay, false);
                    break;
                }
                default:
                    break;
            }
            return nullptr;
        }
    }
    if (h && h->getTupleDef()) response->setTupleDef(h->getTupleDef());
    return traced(response->accept(this), "processSpaceRsp");
}

Core::Ref<Core::Exception> ResponseProcessor::processSpaceUpdate(SpaceUpdate* update) {
    if (!update) return nullptr;
    if (host() && host()->getTupleDef()) update->setTupleDef(host()->getTupleDef());
    return traced(update->accept(static_cast<SpaceUpdateVisitor*>(this)), "processSpaceUpdate");
}

// ---------------------------------------------------------------------------
// Follow-ups

Core::Ref<Core::Exception> ResponseProcessor::sendCompleteReq(CompleteReq* completion,
                                                              Core::Connection* connection) {
    if (!completion) return nullptr;
    completion->setFromRemoteClient(isRemoteClient());
    if (connection) {
        Core::Ref<SpaceReq> message = Core::Ref<SpaceReq>::share(completion);
        if (isRemoteClient()) message = new ForwardReq(completion);
        // Nobody waits for a completion: it goes out once the actor's turn
        // is let go, and the caller woken by the answer does not wait
        // behind its system call for its next request.
        Core::Ref<Core::Connection> to = Core::Ref<Core::Connection>::share(connection);
        const Core::StringValue module = m_moduleName;
        Core::AfterTurn::defer([to, message, module] {
            Core::Ref<Core::Exception> err = to->sendMsg(
                Core::Value::fromString(module), Core::Value(static_cast<Core::Object*>(message.get())));
            if (err) XQ_LOG(module, Core::LogDefs::FINEST, "\n" << err->toString());
        });
        return nullptr;
    }
    if (!host()) return nullptr;
    return traced(host()->processSpaceReq(completion), "sendCompleteReq");
}

void ResponseProcessor::completeAck(SpaceRsp* ack) {
    Core::Ref<CompleteReq> completion(new CompleteReq(ack));
    completion->setInstanceNum(0);
    completion->setRetry(ack->isRetry());
    (void)sendCompleteReq(completion.get(), ack->getConnection());
}

Core::Ref<Core::Exception> ResponseProcessor::continueExpire(SpaceRequest* request) {
    if (isRemoteClient() || !host()) return nullptr;
    auto* take = dynamic_cast<TakeReq*>(messageOf(request));
    if (take && take->isDoExpire()) host()->continueExpireScan();
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::continueSync(SpaceRequest* request) {
    auto* sync = dynamic_cast<SyncReq*>(messageOf(request));
    if (!sync || sync->isOnDemand() || !host()) return nullptr;
    return traced(host()->syncAnswered(sync->getRequestId()), "continueSync");
}

// ---------------------------------------------------------------------------
// Single answers

Core::Ref<Core::Exception> ResponseProcessor::process(SpaceAck* message) {
    acknowledge(find(message).get(), message);
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(GetAck* message) {
    acknowledge(find(message).get(), message);
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::processKeyAck(SpaceAck* ack, const char* what,
                                                            bool suppress) {
    Core::Ref<SpaceRequest> request = find(ack);
    if (request) {
        acknowledge(request.get(), ack);
        if (!Core::isExactly<PutAck>(ack) && dynamic_cast<TakeAck*>(ack)) (void)continueExpire(request.get());
    } else if (!isRemoteClient()) {
        XQ_LOG(m_moduleName, Core::LogDefs::FINE, what << " is complete and client does not know");
        if (ack->getKeyTuple())
            XQ_LOG(m_moduleName, Core::LogDefs::FINE, "KeyTuple: \n" << *ack->getKeyTuple());
    }
    if (needsCompletion() && !suppress) completeAck(ack);
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(PutAck* message) {
    return processKeyAck(message, "put", false);
}

Core::Ref<Core::Exception> ResponseProcessor::process(TakeAck* message) {
    return processKeyAck(message, "take", false);
}

Core::Ref<Core::Exception> ResponseProcessor::process(LockAck* message) {
    return processKeyAck(message, "lock", message->isComplete());
}

Core::Ref<Core::Exception> ResponseProcessor::process(UnlockAck* message) {
    return processKeyAck(message, "unlock", message->isComplete());
}

Core::Ref<Core::Exception> ResponseProcessor::process(CleanAck* message) {
    acknowledge(find(message).get(), message);
    if (needsCompletion()) completeAck(message);
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(SyncAck* message) {
    Core::Ref<SpaceRequest> request = find(message);
    acknowledge(request.get(), message);
    // The copies of a synced entry wait for it whatever the replication.
    completeAck(message);
    if (request) (void)continueSync(request.get());
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(CancelAck* message) {
    RequestManager* manager = requestManager();
    if (!manager || !message->getCancelledRequestId()) return nullptr;
    Core::Ref<SpaceRequest> request =
        Core::Ref<SpaceRequest>::share(manager->getRequest(message->getCancelledRequestId()));
    // An answer from another view speaks of a request that has been re-sent.
    if (!request || message->getViewNum() != getViewNum()) return nullptr;
    if (message->isCancelled()) {
        Core::Ref<Core::Exception> err(new Core::Exception(SpaceErrors::ENTRY_LOCK_TIMEOUT,
                                                           XQ_FILE, __LINE__, "process"));
        Core::Ref<SpaceNack> nack(new SpaceNack(err.get()));
        request->acknowledge(nack.get(), manager);
    } else {
        // Still waiting on the entry: the lock time-out starts over.
        request->setRemainingLockLives(request->getInitialLockLives());
        rewatch(request.get(), WatchedSpace::GROUP_LOCK);
    }
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(SpaceNack* message) {
    if (!message->getException()) {
        // A peer's malformed refusal: it must still read as a failure.
        Core::Ref<Core::Exception> missing(new Core::Exception(
            SpaceErrors::BAD_RSP, "negative acknowledgement without an error", XQ_FILE, __LINE__,
            "process"));
        message->setException(missing.get());
    }
    Core::Ref<Core::Exception> error = message->getException()->copy();
    Core::StringValue code = error->getLastCause();
    if (auto* tuple = dynamic_cast<Core::Tuple*>(error->getObject().get()))
        if (!tuple->getTupleDef() && host() && host()->getTupleDef())
            (void)tuple->setTupleDef(host()->getTupleDef());

    RequestManager* manager = requestManager();
    Core::Ref<SpaceRequest> request = find(message);
    SpaceReq* msg = messageOf(request.get());
    if (request && msg) {
        bool lockCode = code == SpaceErrors::ENTRY_LOCKED || code == SpaceErrors::ENTRY_TRANSACTED;
        bool spaceCode = code == SpaceErrors::NOT_ENOUGH_PERSISTERS ||
                         code == SpaceErrors::NOT_ENOUGH_SEEDERS ||
                         code == SpaceErrors::SPACE_NOT_READY;
        if (lockCode && msg->isLockWait()) {
            XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "request waiting on lock/transaction\n");
            request->setWaitingOnLock(true);
            rewatch(request.get(), WatchedSpace::GROUP_LOCK);
        } else if (spaceCode && !msg->isForLoading()) {
            rewatch(request.get(), WatchedSpace::GROUP_SPACE);
        } else if (code == SpaceErrors::PEER_NOT_INITIALIZED) {
            // The member was not ready for it: admit and route it anew.
            if (host()) (void)host()->postToActor(msg, host()->getActorDefaultPriority());
            return nullptr;
        } else {
            SpaceRequest* parent = request->getParent();
            SpaceReq* parentMsg = messageOf(parent);
            if (parentMsg &&
                (dynamic_cast<CursorAllReq*>(parentMsg) || dynamic_cast<QueryAllReq*>(parentMsg) ||
                 dynamic_cast<GenericManyReq*>(parentMsg) ||
                 dynamic_cast<GetAllEntryCountReq*>(parentMsg))) {
                // One member's failure fails the gathered answer as a whole.
                Core::Ref<SpaceRequest> keep = Core::Ref<SpaceRequest>::share(parent);
                message->setRequestId(parentMsg->getRequestId());
                parent->acknowledge(message, manager);
            }
            // Failing the parent cancels its children, this one included;
            // a request is completed once.
            if (inFlight(request.get())) request->acknowledge(message, manager);
            if (isRemoteClient() && code == SpaceErrors::PROTOCOL_TIMEOUT) return nullptr;
        }
    } else if (request) {
        request->acknowledge(message, manager);
    }

    if (needsCompletion() && host() && host()->hasRequestProcessor() && !isRemoteClient()) {
        SpaceDef* def = m_components->m_spaceDef.get();
        bool undo = (def->getPersistenceType() == SpaceDef::SHARED_ALL &&
                     code == SpaceErrors::PERSISTER_FAILURE) ||
                    message->isUndoOnFailure();
        Core::Ref<CompleteReq> completion(new CompleteReq(message, undo));
        completion->setInstanceNum(0);
        completion->setRetry(message->isRetry());
        (void)sendCompleteReq(completion.get(), message->getConnection());
    }
    // A failed write to the persister carries the persist request; the entry
    // manager keeps it for another try. The persistence classes are known
    // here only by their type name.
    SpaceDef* def = m_components ? m_components->m_spaceDef.get() : nullptr;
    Core::Ref<Core::Object> attached = error->getObject();
    if (def && def->getPersistenceType() != SpaceDef::NO_PERSISTENCE && host() && attached &&
        std::string(attached->getCommonType().getName()) == "PersistReq")
        host()->handlePersistException(error.get());
    if (request) {
        (void)continueSync(request.get());
        (void)continueExpire(request.get());
        if (isRemoteClient() && msg) msg->setRoute(message->getRoute());
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Answers gathered from several members

Core::Ref<Core::Exception> ResponseProcessor::process(QueryAck* message) {
    Core::Ref<SpaceRequest> request = find(message);
    if (!request) return nullptr;
    if (SpaceRequest* parent = request->getParent()) {
        auto* all = dynamic_cast<QueryAllReq*>(parent->getMessage());
        auto* responder = dynamic_cast<ProxyResponder*>(parent->getHandler());
        if (request->isNoStats() && all && all->isStreamAcks() && responder) {
            // A remote client's query-all: each member's part goes straight on.
            (void)responder->sendResponse(message, all->getRequestId());
        } else if (auto* gathered = dynamic_cast<QueryAllAck*>(parent->getResponse())) {
            if (gathered->getAcks()) gathered->getAcks()->add(message);
        }
        acknowledge(request.get(), message);
        return nullptr;
    }
    if (isRemoteClient()) {
        SpaceReq* msg = request->getMessage();
        if (msg && msg->getViewNum() != message->getViewNum()) return nullptr;
        if (auto* gathered = dynamic_cast<QueryAllAck*>(request->getResponse()))
            if (gathered->getAcks()) gathered->getAcks()->add(message);
    }
    acknowledge(request.get(), message);
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(QueryAllAck* message) {
    // Only a remote client's proxy answers a query-all in one piece.
    if (!isRemoteClient()) return nullptr;
    Core::Ref<SpaceRequest> request = find(message);
    if (!request) return nullptr;
    acknowledge(request.get(), message);
    // The one answer is the whole answer; a request is completed once.
    if (inFlight(request.get())) request->complete(requestManager());
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(CursorAck* message) {
    Core::Ref<SpaceRequest> request = find(message);
    if (!request) return nullptr;
    if (SpaceRequest* parent = request->getParent())
        if (Core::Map* map = mapOf(parent->getResponse()))
            map->insert(memberKey(message->getMemberId()), Core::Value(static_cast<Core::Object*>(message)));
    acknowledge(request.get(), message);
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(MapAck* message) {
    Core::Ref<SpaceRequest> request = find(message);
    if (!request) return nullptr;
    SpaceRequest* parent = request->getParent();
    auto* gathered = parent ? dynamic_cast<MapAck*>(parent->getResponse()) : nullptr;
    Core::Map* answer = message->getMap();
    if (gathered && gathered->getMap() && answer) {
        const Core::Value* member = answer->getValue(Core::Value("member_id"));
        if (!member->isNone())
            gathered->getMap()->insert(*member, Core::Value(static_cast<Core::Object*>(answer)));
    }
    acknowledge(request.get(), message);
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(ObjectAck* message) {
    Core::Ref<SpaceRequest> request = find(message);
    if (!request) return nullptr;
    SpaceRequest* parent = request->getParent();
    Core::Map* sums = parent ? mapOf(parent->getResponse()) : nullptr;
    auto* answer = dynamic_cast<Core::Map*>(message->getObject());
    if (sums && answer && dynamic_cast<LoadReq*>(request->getMessage())) {
        for (const char* name : {"fail_count", "load_count"}) {
            Core::Value key(name);
            int64_t total = sums->getValue(key)->getInt64() + answer->getValue(key)->getInt64();
            sums->insert(key, Core::Value(static_cast<long>(total)));
        }
    }
    acknowledge(request.get(), message);
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(GenericAck* message) {
    Core::Ref<SpaceRequest> request = find(message);
    if (!request) return nullptr;
    SpaceRequest* parent = request->getParent();
    if (parent && dynamic_cast<GenericManyReq*>(parent->getMessage())) {
        auto* objectAck = dynamic_cast<ObjectAck*>(parent->getResponse());
        XQ_ASSERT(objectAck != NULL);
        Core::Map* map = mapOf(objectAck);
        if (objectAck) XQ_ASSERT(map != NULL);
        // Without the gathering map the answer has nowhere to go; the child
        // still completes so the parent is not left waiting.
        if (map)
            map->insert(memberKey(message->getMemberId()),
                        Core::Value(static_cast<Core::Object*>(message->getResultMap())));
    }
    acknowledge(request.get(), message);
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(GetEntryCountAck* message) {
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "start");
    Core::Ref<SpaceRequest> request = find(message);
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST,
           "entry_handle_count=" << message->getEntryHandleCount());
    if (!request) return nullptr;
    SpaceRequest* parent = request->getParent();
    if (parent && dynamic_cast<GetAllEntryCountReq*>(parent->getMessage()))
        if (Core::Map* map = mapOf(parent->getResponse()))
            map->insert(memberKey(message->getMemberId()),
                        Core::Value(static_cast<unsigned long>(message->getEntryHandleCount())));
    acknowledge(request.get(), message);
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(ClearAck* message) {
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "start");
    Core::Ref<SpaceRequest> request = find(message);
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "clear_count=" << message->getClearCount());
    if (!request) return nullptr;
    SpaceRequest* parent = request->getParent();
    SpaceReq* parentMsg = messageOf(parent);
    if (parentMsg && (dynamic_cast<ClearAllReq*>(parentMsg) || dynamic_cast<UpdateAllReq*>(parentMsg))) {
        auto* objectAck = dynamic_cast<ObjectAck*>(parent->getResponse());
        XQ_ASSERT(objectAck != NULL);
        Core::Map* map = mapOf(objectAck);
        if (objectAck) XQ_ASSERT(map != NULL);
        // A later slice of the same member replaces the earlier count.
        if (map)
            map->insert(memberKey(message->getMemberId()),
                        Core::Value(static_cast<unsigned long>(message->getClearCount())));
    }
    if (message->isLast()) {
        acknowledge(request.get(), message);
        return nullptr;
    }
    if (!parent) return nullptr;
    // The parent is making progress: its protocol time-out starts over, here
    // and on the remote client that asked for it.
    Core::Ref<SpaceRequest> keep = Core::Ref<SpaceRequest>::share(parent);
    if (WatchedSpace* ws = watchedSpace())
        if (ws->removeRequest(parent)) ws->addRequest(WatchedSpace::GROUP_PROTOCOL, parent);
    if (parentMsg && parentMsg->getConnection()) {
        Core::Ref<Core::HashMap> signal(new Core::HashMap());
        signal->insert(Core::Value("name"), Core::Value("remote.space.reset_protocol_timeout"));
        signal->insert(Core::Value("request_id"),
                       Core::Value(static_cast<Core::Object*>(parentMsg->getRequestId())));
        (void)parentMsg->getConnection()->sendMsg(Core::Value::fromString(m_moduleName),
                                                  Core::Value(static_cast<Core::Object*>(signal.get())));
    }
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(TriggerSyncAck* message) {
    ResponseHost* h = host();
    if (!h) return nullptr;
    uint32_t current = h->getCurrentViewNum();
    // Older answers are dropped; a view number that wrapped around counts as newer.
    if (message->getViewNum() < current &&
        static_cast<int32_t>(current - message->getViewNum()) >= 0)
        return nullptr;
    SpaceReq* waiting = message->getPendingReq();
    auto rerun = [&]() {
        if (!waiting) return;
        waiting->setSynced(true);
        if (Core::Ref<Core::Exception> err = h->processSpaceReq(waiting)) {
            Core::Ref<SpaceNack> nack(new SpaceNack(waiting, err.get()));
            (void)h->sendNack(nack.get());
        }
    };
    if (Entry* entry = message->getEntry()) {
        Core::Ref<Core::ResourceId> id;
        if (Core::Ref<Core::Exception> err = h->createRequestId(id)) return traced(err, "process");
        Core::Ref<SyncReq> sync(new SyncReq(id.get(), entry, true));
        sync->setRoute(message->getRoute());
        sync->setInstanceNum(0);
        sync->setViewNum(current);
        sync->setViewNumSet(true);
        if (Core::Ref<Core::Exception> err = h->processSpaceReq(sync.get()))
            return traced(err, "process");
        rerun();
        return nullptr;
    }
    h->completeTriggerSync(waiting, message->getRequestId(), message->getKeyTuple());
    rerun();
    if (!h->isViewAccepted() && !h->hasTriggerSyncsInFlight()) h->acceptView();
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(InvokeRsp* message) {
    Core::Ref<SpaceRequest> request = find(message);
    if (request) {
        acknowledge(request.get(), message);
        return nullptr;
    }
    InvokeReq* invoked = message->getRequest();
    if (!invoked) {
        XQ_LOG(m_moduleName, Core::LogDefs::FINE, "SpaceRequest is null, and SpaceReq does not exist");
    } else if (!invoked->getConnection()) {
        XQ_LOG(m_moduleName, Core::LogDefs::FINE,
               "SpaceRequest is null, and SpaceRequest is OK, but no connection");
    } else if (Core::Ref<Core::Exception> err = invoked->getConnection()->sendMsg(
                   Core::Value::fromString(m_moduleName),
                   Core::Value(static_cast<Core::Object*>(message)))) {
        XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "\n" << err->toString());
    }
    return nullptr;
}

void ResponseProcessor::streamOut(std::ostream& out, Core::Format, int indent) const {
    std::string I(static_cast<size_t>(indent < 0 ? 0 : indent), '\t');
    out << I << "<ResponseProcessor>\n"
        << I << "\t<module_name> " << m_moduleName << " </module_name>\n"
        << I << "</ResponseProcessor>";
}

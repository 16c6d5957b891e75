#include "common/space/main/SpaceActor.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>

#include "common/admin/AdminRequest.h"
#include "common/gmp/MemberEvent.h"
#include "common/gmp/SpaceGroupEvent.h"
#include "common/gmp/SpaceMemberEvent.h"
#include "common/space/advisory/AdvisoryEvent.h"
#include "common/space/advisory/AdvisorySpace.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/StoreRetryMsg.h"
#include "common/space/main/message/CancelReq.h"
#include "common/space/main/message/MapReq.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/message/SpaceReqVisitor.h"
#include "common/space/main/message/SpaceRsp.h"
#include "common/space/main/message/SpaceUpdate.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/TimerMsg.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/system/MemberSpace.h"
#include "common/space/system/SpaceState.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/Set.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/Cast.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/String.h"
#include "core/model/HandOver.h"
#include "core/security/controller/SecurityProvider.h"
#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "core/system/Log.h"
#include "core/time/Clock.h"
#include "core/time/Timer.h"

namespace {

// Without a process logger every line goes to standard error after the name
// of the operation that writes it, whatever its level.
#define SPACE_LOG(module, level, text)                                       \
    do {                                                                     \
        if (!::Core::Log::m_logger.load()) {                                 \
            std::ostringstream _space_line;                                  \
            _space_line << __func__ << " " << text << "\n";                 \
            std::cerr << _space_line.str();                                  \
        } else {                                                             \
            XQ_LOG(module, level, text);                                     \
        }                                                                    \
    } while (0)
#define SPACE_LOG_CODE(module, level, code, text) SPACE_LOG(module, level, "[" << (code) << "] " << text)

const Core::Format TEXT = static_cast<Core::Format>(1);

Core::StringValue stringOf(const Core::Map* map, const char* key) {
    const Core::Value* value = map ? map->getValue(Core::Value(key)) : nullptr;
    if (!value || !value->getString()) return Core::StringValue();
    return Core::StringValue(value->getString()->c_str());
}

// An argument of the expected class, or null.
template <class T>
T* argOf(const Core::Map* map, const char* key) {
    const Core::Value* value = map ? map->getValue(Core::Value(key)) : nullptr;
    return value ? dynamic_cast<T*>(value->getObject()) : nullptr;
}

void put(Core::Map* map, const char* key, const Core::Value& value) {
    map->erase(Core::Value(key));
    map->insert(Core::Value(key), value);
}

std::string textOf(const Core::Object* object) {
    std::ostringstream out;
    if (object) object->streamOut(out, TEXT, 0);
    return out.str();
}

bool isSocketClosed(Core::Exception* error) {
    return error && error->getLastCause() == Core::TransportErrors::SOCKET_CLOSED;
}

// The readable class name of an object; the type info's name is mangled.
std::string typeNameOf(const Core::Object* object) {
    const char* mangled = object->getTypeName();
    // Each class's name is made once per thread; the profile asks per object.
    thread_local std::unordered_map<const char*, std::string> names;
    auto known = names.find(mangled);
    if (known != names.end()) return known->second;
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    if (names.size() < 4096) names.emplace(mangled, name);
    return name;
}

// The rights each request class asks, as operation bits of a privilege.
constexpr int32_t PUT = 1, GET = 2, TAKE = 4, LOCK = 8, QUERY = 64, INVOKE = 1024, CLEAR = 16384;

class RightsOf : public SpaceReqVisitor {
public:
    int32_t rights = -1;
    using R = Core::Ref<Core::Exception>;
    R set(int32_t r) {
        rights = r;
        return nullptr;
    }
    R process(PutReq* m) override {
        // A refused compare hands back the stored tuple, so it also reads.
        return set((m->isDoLock() ? PUT | LOCK : PUT) | (m->isDoCompare() ? GET : 0));
    }
    R process(UpdateReq*) override { return set(PUT); }
    R process(UpdateKeyReq*) override { return set(PUT); }
    R process(UpdateAllReq*) override { return set(PUT); }
    R process(LoadReq*) override { return set(PUT); }
    R process(CommitReq*) override { return set(PUT); }
    R process(RollbackReq*) override { return set(PUT); }
    R process(GetReq*) override { return set(GET); }
    R process(TakeReq* m) override { return set(m->isDoCompare() ? TAKE | GET : TAKE); }
    R process(LockReq*) override { return set(LOCK); }
    R process(UnlockReq*) override { return set(LOCK); }
    R process(QueryReq*) override { return set(QUERY); }
    R process(QueryAllReq*) override { return set(QUERY); }
    R process(CursorReq*) override { return set(QUERY); }
    R process(CursorAllReq*) override { return set(QUERY); }
    R process(GetEntriesReq*) override { return set(QUERY); }
    R process(GetEntryCountReq*) override { return set(QUERY); }
    R process(GetAllEntryCountReq*) override { return set(QUERY); }
    R process(GenericReq*) override { return set(QUERY); }
    R process(GenericManyReq*) override { return set(QUERY); }
    R process(MapReq* m) override {
        // The seeder list is the space's own membership question.
        const Core::Value& name = m->getName();
        const bool seeders = name.getString() && std::strcmp(name.getString()->c_str(), "space.get_seeders") == 0;
        return set(seeders ? 0 : QUERY);
    }
    R process(InvokeMemberReq*) override { return set(INVOKE); }
    R process(InvokeKeyReq*) override { return set(INVOKE); }
    R process(ClearReq*) override { return set(CLEAR); }
    R process(ClearAllReq*) override { return set(CLEAR); }
    R process(CleanReq*) override { return set(CLEAR); }
    // The space's own membership, state and cancel requests.
    R process(PeerChangeReq*) override { return set(0); }
    R process(GetSpaceStateReq*) override { return set(0); }
    R process(CancelReq*) override { return set(0); }
    // The replication, synchronisation and companion traffic of the space
    // itself, which no application issues.
    R process(CompleteReq*) override { return set(0); }
    R process(ForwardReq*) override { return set(0); }
    R process(SyncReq*) override { return set(0); }
    R process(SyncGetReq*) override { return set(0); }
    R process(TriggerSyncReq*) override { return set(0); }
    R process(PersistReq*) override { return set(0); }
    R process(ReadReq*) override { return set(0); }
    R process(RouteReq*) override { return set(0); }
    using SpaceReqVisitor::process;
};

}  // namespace

SpaceActor::SpaceActor()
    : Core::Actor(true, THREAD_STACK_SIZE, Core::NO_LIMIT, LEVELS),
      m_host(nullptr),
      m_memberSpace(nullptr),
      m_advisorySpace(nullptr),
      m_dispatcher(nullptr),
      m_recovering(false),
      m_profile(new Core::TreeMap()),
      m_profiling(false),
      m_stopped(false) {
    // A request from a peer is answered on the thread that read it while
    // the space is idle: one wake-up less on each side of a round trip.
    setRunsInline(true);
}

SpaceActor::~SpaceActor() {
    {
        std::lock_guard<std::mutex> guard(m_recoveryTimerLock);
        if (m_recoveryTimer) m_recoveryTimer->cancel();
    }
    // Without a loop the stop runs here, where the space may already be
    // gone: queued objects are still answered, the space is not called.
    if (!m_thread) m_host = nullptr;
    stop();
}

Core::Ref<Core::Exception> SpaceActor::initialize(SpaceComponents* components,
                                                  Core::Dispatcher* dispatcher) {
    if (!components || !components->m_actorHost)
        return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no components or actor host");
    if (m_components.get() != components) m_components = Core::Ref<SpaceComponents>::share(components);
    m_host = components->m_actorHost;
    setModuleName(components->m_moduleName);
    setThreadName(components->m_moduleName);
    m_dispatcher = dispatcher;
    if (m_dispatcher) m_dispatcher->attachReceiver(Core::Value(getModuleName().c_str()), this, 1);
    return nullptr;
}

Core::Ref<Core::Exception> SpaceActor::handleObject(Core::Object* object, int32_t priority) {
    Core::Ref<Core::Exception> err = m_stopped.load()
                                         ? XQ_ERROR(Core::CoreErrors::ACTOR_STOPPED, Core::StringValue())
                                         : Core::Actor::handleObject(object, priority);
    if (err && err->getLastCause() == Core::CoreErrors::ACTOR_STOPPED)
        err->addExceptionFrame(SpaceErrors::PEER_INVALID, "space not connected", XQ_FILE, __LINE__,
                               __func__);
    return err;
}

Core::Ref<Core::Exception> SpaceActor::stop() {
    const bool first = !m_stopped.exchange(true);
    // The timer holds the actor: kept, it would keep a stopped actor alive.
    // It is let go last, as it may hold the only reference left.
    Core::Ref<Core::Timer> recoveryTimer;
    if (first) {
        std::lock_guard<std::mutex> guard(m_recoveryTimerLock);
        if (m_recoveryTimer) m_recoveryTimer->cancel();
        recoveryTimer = m_recoveryTimer;
        m_recoveryTimer = nullptr;
    }
    if (first && m_dispatcher) m_dispatcher->detachReceiver(Core::Value(getModuleName().c_str()), this);
    const bool hadThread = static_cast<bool>(m_thread);
    Core::Ref<Core::Exception> err = Core::Actor::stop();
    if (err) return XQ_TRACE(err);
    // Never started: nobody else will answer what was queued.
    if (first && !hadThread) processStop(nullptr);
    return nullptr;
}

bool SpaceActor::mayRunInline() const { return m_host && !m_stopped.load() && m_host->runsOnAnyThread(); }

void SpaceActor::processStart() {
    if (m_host) m_host->addJoinedRemoteClients();
}

void SpaceActor::processStop(Core::Stop*) {
    Core::Ref<Core::Exception> stopped = XQ_ERROR(Core::CoreErrors::ACTOR_STOPPED, Core::StringValue());
    // Everyone still queued is answered before any listener is waited on, so
    // a listener blocked on this space cannot hang the stop.
    if (m_queue) {
        Core::Ref<Core::Object> object;
        while (m_queue->getTotalCount() > 0) {
            object = nullptr;
            if (m_queue->dequeue(object, 0) || !object) break;
            answerUnhandled(object.get(), stopped.get());
        }
    }
    if (m_components && m_components->m_requestManager)
        m_components->m_requestManager->nackRequests(Core::CoreErrors::ACTOR_STOPPED);
    if (m_host) m_host->detachAll();
}

void SpaceActor::answerUnhandled(Core::Object* object, Core::Exception* error) {
    // An answer already made, waiting to be told on this thread.
    if (auto* handOver = dynamic_cast<Core::HandOver*>(object)) {
        handOver->deliver();
    } else if (auto* request = dynamic_cast<SpaceRequest*>(object)) {
        Core::Ref<SpaceNack> nack(new SpaceNack(request->getMessage(), error));
        request->acknowledge(nack.get(), m_components ? m_components->m_requestManager.get() : nullptr);
    } else if (auto* set = dynamic_cast<Core::Set*>(object)) {
        for (auto it = set->begin(); it != set->end(); ++it) answerUnhandled((*it).getObject(), error);
    } else if (auto* admin = dynamic_cast<AdminRequest*>(object)) {
        admin->acknowledge(error);
    } else if (auto* map = dynamic_cast<Core::Map*>(object)) {
        auto* signal = argOf<Core::Semaphore>(map, "signal");
        if (!signal) return;
        if (!argOf<SpaceRsp>(map, "response")) {
            Core::Ref<SpaceNack> nack(new SpaceNack(error));
            put(map, "response", Core::Value(nack.get()));
        }
        signal->give();
    }
}

void SpaceActor::logError(Core::Exception* error) {
    if (!error) return;
    if (isSocketClosed(error)) {
        SPACE_LOG(getModuleName(), Core::LogDefs::FINEST, "\n" << error->toString());
        return;
    }
    SPACE_LOG_CODE(getModuleName(), Core::LogDefs::ERROR, Core::CoreErrors::UNHANDLED_EXCEPTION,
                error->toString());
}

void SpaceActor::processObject(Core::Object* object) {
    const bool profiling = isSpaceProfiled();
    const int64_t started = profiling ? Core::Clock::getTime() : 0;
    Core::Ref<Core::Exception> err;
    if (!m_host) {
        SPACE_LOG_CODE(getModuleName(), Core::LogDefs::ERROR, Core::CoreErrors::OBJECT_NOT_INITIALIZED,
                    textOf(object));
    } else if (Core::isExactly<Core::ReceiveEvent>(object)) {
        // The two kinds every request brings come first: a dynamic_cast
        // that fails walks the object's whole class tree.
        err = processReceiveEvent(object);
    } else if (Core::isExactly<SpaceRequest>(object)) {
        err = processRequest(static_cast<SpaceRequest*>(object));
    } else if (auto* req = dynamic_cast<SpaceReq*>(object)) {
        Core::Ref<Core::Exception> failed = m_host->processSpaceReq(req);
        if (failed) {
            Core::Ref<SpaceNack> nack(new SpaceNack(req, failed.get()));
            m_host->sendNack(req, nack.get());
        }
    } else if (auto* retry = dynamic_cast<StoreRetryMsg*>(object)) {
        err = m_host->processRetryMsg(retry);
    } else if (auto* rsp = dynamic_cast<SpaceRsp*>(object)) {
        err = m_host->processSpaceRsp(rsp);
    } else if (auto* update = dynamic_cast<SpaceUpdate*>(object)) {
        err = m_host->processSpaceUpdate(update);
    } else if (auto* request = dynamic_cast<SpaceRequest*>(object)) {
        err = processRequest(request);
    } else if (auto* async = dynamic_cast<AsyncResponse*>(object)) {
        err = processAsyncResponse(async);
    } else if (dynamic_cast<Core::ReceiveEvent*>(object)) {
        err = processReceiveEvent(object);
    } else if (auto* timer = dynamic_cast<TimerMsg*>(object)) {
        err = processTimerMsg(timer);
    } else if (auto* pair = dynamic_cast<Core::Pair*>(object)) {
        err = processPair(pair);
    } else if (auto* map = dynamic_cast<Core::Map*>(object)) {
        err = processMap(map, nullptr);
    } else if (auto* group = dynamic_cast<SpaceGroupEvent*>(object)) {
        err = m_host->processSpaceGroupEvent(group);
    } else if (auto* spaceMember = dynamic_cast<SpaceMemberEvent*>(object)) {
        err = m_host->processSpaceMemberEvent(spaceMember);
    } else if (auto* member = dynamic_cast<MemberEvent*>(object)) {
        if (m_memberSpace) err = m_memberSpace->processMemberEvent(member);
    } else if (auto* advisory = dynamic_cast<AdvisoryEvent*>(object)) {
        if (m_advisorySpace) err = m_advisorySpace->processAdvisoryEvent(advisory);
    } else if (auto* set = dynamic_cast<Core::Set*>(object)) {
        for (auto it = set->begin(); it != set->end(); ++it) {
            Core::Object* element = dynamic_cast<SpaceRequest*>((*it).getObject());
            // After the first refusal the rest are answered with it, so no
            // caller of the batch waits for a request that will never run.
            if (err) {
                answerUnhandled(element, err.get());
                continue;
            }
            err = handleObject(element, 2);
            if (err) answerUnhandled(element, err.get());
        }
    } else if (auto* admin = dynamic_cast<AdminRequest*>(object)) {
        processAdminRequest(admin);
    } else {
        SPACE_LOG_CODE(getModuleName(), Core::LogDefs::ERROR, Core::CoreErrors::BAD_OBJECT, textOf(object));
    }
    if (err) logError(err.get());
    if (profiling) profileSpaceActorObjects(started, object);
}

Core::Ref<Core::Exception> SpaceActor::processRequest(SpaceRequest* request) {
    Core::Ref<Core::Exception> refused = checkAccess(request);
    if (refused) {
        // Woken at once, never registered.
        Core::Ref<SpaceNack> nack(new SpaceNack(request->getMessage(), refused.get()));
        request->acknowledge(nack.get(), nullptr);
        if (request->getMessage()) m_host->sendNack(request->getMessage(), nack.get());
        return nullptr;
    }
    Core::Ref<Core::Exception> err = m_host->processSpaceRequest(request);
    if (err && isSocketClosed(err.get())) {
        SPACE_LOG(getModuleName(), Core::LogDefs::FINE, "SOCKET CLOSED hence ignoring exception");
    } else if (err && request->getMessage()) {
        Core::Ref<SpaceNack> nack(new SpaceNack(request->getMessage(), err.get()));
        m_host->sendNack(request->getMessage(), nack.get());
    }
    return err;
}

Core::Ref<Core::Exception> SpaceActor::processReceiveEvent(Core::Object* object) {
    auto* event = static_cast<Core::ReceiveEvent*>(object);
    Core::Object* payload = event->getBody().getObject();
    Core::Connection* connection = event->getConnection().get();
    if (auto* req = dynamic_cast<SpaceReq*>(payload)) {
        req->setConnection(connection);
        Core::Ref<Core::Exception> failed = m_host->processSpaceReq(req);
        if (failed) {
            Core::Ref<SpaceNack> nack(new SpaceNack(req, failed.get()));
            m_host->sendNack(req, nack.get());
        }
        return nullptr;
    }
    if (auto* rsp = dynamic_cast<SpaceRsp*>(payload)) {
        rsp->setConnection(connection);
        return m_host->processSpaceRsp(rsp);
    }
    if (auto* update = dynamic_cast<SpaceUpdate*>(payload)) {
        return m_host->processSpaceUpdate(update);
    }
    if (auto* map = dynamic_cast<Core::Map*>(payload)) return processMap(map, connection);
    SPACE_LOG_CODE(getModuleName(), Core::LogDefs::ERROR, Core::CoreErrors::BAD_OBJECT, textOf(payload));
    return nullptr;
}

int32_t SpaceActor::rightsOf(SpaceReq* message) {
    if (!message) return -1;
    RightsOf rights;
    (void)message->accept(&rights);
    return rights.rights;
}

Core::Ref<Core::Exception> SpaceActor::checkAccess(Core::Object* object) {
    if (!object || !m_host || !m_components) return nullptr;
    // Every test here allows; the provider first, as most spaces have none.
    Core::SecurityProvider* provider = m_host->getSecurityProvider();
    if (!provider || !provider->isAclVerifier()) return nullptr;
    const Core::StringValue& name = m_components->m_spaceName;
    if (m_host->isSystemSpace() || std::strncmp(name.c_str(), "$p", 2) == 0 ||
        std::strncmp(name.c_str(), "$r", 2) == 0)
        return nullptr;
    SpaceRequest* request = dynamic_cast<SpaceRequest*>(object);
    if (!request) {
        auto* set = dynamic_cast<Core::Set*>(object);
        Core::Value* first = set && set->size() > 0 ? set->front() : nullptr;
        request = first ? dynamic_cast<SpaceRequest*>(first->getObject()) : nullptr;
    }
    if (!request) return nullptr;
    const int32_t rights = rightsOf(request->getMessage());
    if (rights < 0) {
        return XQ_ERROR(Core::CoreErrors::BAD_OBJECT,
                        "no rights known for request " +
                            (request->getMessage() ? typeNameOf(request->getMessage()) : std::string("null")));
    }
    Core::Ref<Core::Exception> refused = provider->checkAccess(m_host->getMetaspaceName(), name, rights);
    if (refused && !refused->isNoTrace()) refused->addExceptionFrame("", "", XQ_FILE, __LINE__, "checkAccess");
    return refused;
}

Core::Ref<Core::Exception> SpaceActor::processPair(Core::Pair* pair) {
    auto* id = dynamic_cast<Core::ResourceId*>(pair->getFirst().getObject());
    if (!id) return nullptr;
    switch (pair->getSecond().getInt32()) {
        case PAIR_NONE:
            return nullptr;
        case PAIR_COMMIT:
            XQ_RETURN_IF_ERROR(m_host->commitTransaction(id));
            return nullptr;
        case PAIR_ROLLBACK:
            XQ_RETURN_IF_ERROR(m_host->rollbackTransaction(id));
            return nullptr;
        default:
            SPACE_LOG_CODE(getModuleName(), Core::LogDefs::ERROR, Core::CoreErrors::BAD_OBJECT, textOf(id));
            return nullptr;
    }
}

Core::Ref<Core::Exception> SpaceActor::processAsyncResponse(AsyncResponse* response) {
    SpaceRequest* request = response->getSpaceRequest();
    Core::Object* closure = request ? request->getClosure() : nullptr;
    if (!closure) return XQ_ERROR(SpaceErrors::BAD_RSP, "no closure");
    auto* result = dynamic_cast<OpResult*>(closure);
    if (!result) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "invalid closure");
    auto* nack = dynamic_cast<SpaceNack*>(request->getResponse());
    if (nack && nack->getException()) result->m_exception = nack->getException()->copy();
    XQ_RETURN_IF_ERROR(m_host->processAsyncResponse(response, result));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceActor::processTimerMsg(TimerMsg* message) {
    Core::Timer* timer = message->getTimer();
    int32_t interval = 0;
    Core::Ref<Core::Exception> failed;
    auto run = [&failed](Core::Ref<Core::Exception> err) {
        if (err && !failed) failed = err;
        return !err;
    };
    switch (message->getKind()) {
        case NO_TIMER:
            return nullptr;
        case ENTRY_TIMER:
            run(m_host->scanForOutstandingReqs()) && run(m_host->scanForEviction()) &&
                run(m_host->scanForExpiration(true));
            interval = ENTRY_TTL_PERIOD;
            break;
        case PERSIST_TIMER:
            run(m_host->scanForPersist());
            interval = m_host->getPersistInterval();
            break;
        case SN_PERSIST_TIMER:
            run(m_host->scanForSNPersist());
            interval = m_host->getPersistInterval();
            break;
        case STATS_TIMER:
            run(m_host->collectSpaceStats());
            interval = m_host->getStatsInterval();
            break;
        case STATS_HISTORY_TIMER:
            // A failed history run stops its timer: the next run would meet
            // the same registry and log space.
            XQ_RETURN_IF_ERROR(m_host->logSpaceStatsHistory());
            interval = m_host->getStatsLogInterval();
            break;
        case CLIENT_STATS_TIMER:
            m_host->updateClientStats();
            interval = UPDATE_CLIENT_STATS;
            break;
        case CONSISTENCY_TIMER:
            run(m_host->clearConsistencyCheckMap());
            interval = m_host->getConsistencyCheckInterval();
            break;
        default:
            return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, textOf(message));
    }
    // One failed scan must not end expiry, eviction or buffered writes for
    // good: the failure is reported and the timer runs again.
    if (failed) logError(XQ_TRACE(failed).get());
    if (timer) XQ_RETURN_IF_ERROR(timer->start(interval, false));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceActor::processSpaceTimeout(SpaceRequest* request) {
    if (!request) return nullptr;
    SpaceReq* message = request->getMessage();
    std::ostringstream text;
    text << "module_name=[" << getModuleName() << "], request_id=["
         << (message && message->getRequestId() ? message->getRequestId()->toString().str() : std::string())
         << "] " << m_host->getStateCause();
    Core::Ref<Core::Exception> error = XQ_ERROR(SpaceErrors::SPACE_WAIT_TIMEOUT, text.str());
    Core::Ref<SpaceNack> nack(new SpaceNack(message, error.get()));
    (void)m_host->processSpaceRsp(nack.get());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceActor::processProtocolTimeout(SpaceRequest* request) {
    if (!request) return nullptr;
    SpaceReq* message = request->getMessage();
    std::ostringstream text;
    text << "module_name=[" << getModuleName() << "], request_id=["
         << (message && message->getRequestId() ? message->getRequestId()->toString().str() : std::string())
         << "]";
    Core::Ref<Core::Exception> error = XQ_ERROR(SpaceErrors::PROTOCOL_TIMEOUT, text.str());
    Core::Ref<SpaceNack> nack(new SpaceNack(message, error.get()));
    (void)m_host->processSpaceRsp(nack.get());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceActor::processLockTimeout(SpaceRequest* request) {
    if (!request || request->isComplete()) return nullptr;
    SpaceReq* waiting = request->getMessage();
    if (!waiting) return nullptr;
    const uint32_t current = m_host->getCurrentViewNum();
    if (waiting->getViewNum() != current) {
        SPACE_LOG(getModuleName(), Core::LogDefs::FINE,
               "Not sending cancel since there is a view change from " << waiting->getViewNum() << " to "
                                                                       << current);
        return nullptr;
    }
    if (!waiting->getRoute()) return nullptr;
    Core::Ref<Core::Exception> err;
    Core::Ref<Core::ResourceId> id;
    err = m_host->createRequestId(id);
    if (!err) {
        Core::Ref<CancelReq> cancel(new CancelReq(id.get(), waiting->getRequestId()));
        cancel->setAcknowledged(false);
        cancel->setRoute(waiting->getRoute());
        cancel->setViewNum(waiting->getViewNum());
        cancel->setViewNumSet(true);
        Core::Ref<SpaceRequest> wrapper(new SpaceRequest(cancel.get(), m_host->getSpaceLock(),
                                                         EntryManager::DEFAULT_PROTOCOL_LIFE,
                                                         EntryManager::DEFAULT_SPACE_LIFE));
        wrapper->setRetry(false);
        wrapper->setLocalClient(true);
        err = m_host->processSpaceReq(cancel.get());
    }
    if (!err) return nullptr;
    // Nobody would watch the wait any more: it ends as the time-out it is.
    Core::Ref<Core::Exception> timeout = XQ_ERROR(SpaceErrors::ENTRY_LOCK_TIMEOUT, err->toString());
    Core::Ref<SpaceNack> nack(new SpaceNack(waiting, timeout.get()));
    request->acknowledge(nack.get(), m_components ? m_components->m_requestManager.get() : nullptr);
    return XQ_TRACE(err);
}

Core::Ref<Core::Exception> SpaceActor::processMap(Core::Map* map, Core::Connection* connection) {
    const Core::StringValue name = stringOf(map, "name");
    if (connection) {
        // A peer may only forward a recovery request, and only a member of
        // this space may: every other signal changes the space from inside.
        Core::MemberId sender;
        const bool known = m_host->getConnectionMember(connection, sender);
        if (name != "space.recover_space" || !known || !m_host->isSpaceMember(sender)) {
            SPACE_LOG(getModuleName(), Core::LogDefs::WARNING,
                   "Refused signal " << name << " from " << (known ? sender.toString().str() : std::string("an unknown peer")));
            return nullptr;
        }
    }
    Core::Ref<Core::Exception> err;
    auto required = [](Core::Object* arg) {
        return arg ? Core::Ref<Core::Exception>() : XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
    };
    if (name == "persisted_space_state") {
        auto* newState = argOf<SpaceState>(map, "new_space_state");
        auto* oldState = argOf<SpaceState>(map, "old_space_state");
        if (!newState) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no new_space_state");
        Core::Ref<Core::HashMap> notice(new Core::HashMap());
        notice->insert(Core::Value("name"), Core::Value("space.state_update"));
        notice->insert(Core::Value("space_state"), Core::Value(static_cast<int>(newState->m_state)));
        (void)m_host->sendToRemoteClients(notice.get());
        err = processSpaceState(newState, oldState);
    } else if (name == "space.continue_build_indexes") {
        err = m_host->continueBuildIndexes();
    } else if (name == "space.space_timeout") {
        err = processSpaceTimeout(argOf<SpaceRequest>(map, "space_request"));
    } else if (name == "space.protocol_timeout") {
        err = processProtocolTimeout(argOf<SpaceRequest>(map, "space_request"));
    } else if (name == "space.lock_timeout") {
        err = processLockTimeout(argOf<SpaceRequest>(map, "space_request"));
    } else if (name == "space.attach_listener") {
        err = m_host->attachListener(map);
    } else if (name == "space.detach_listener") {
        err = m_host->detachListener(map);
    } else if (name == "space.detach_all_listeners") {
        err = m_host->detachAllListeners(map);
    } else if (name == "space.add_listener_def") {
        Core::Object* def = argOf<Core::Object>(map, "listener_def");
        err = required(def);
        if (!err) m_host->addListenerSession(def);
    } else if (name == "space.remove_listener_def") {
        auto* id = argOf<Core::ResourceId>(map, "listener_id");
        err = required(id);
        if (!err) m_host->removeListenerSession(id);
    } else if (name == "space.add_remote_client") {
        Core::Object* info = argOf<Core::Object>(map, "remote_client_info");
        err = required(info);
        if (!err) m_host->addRemoteClientNode(info);
    } else if (name == "space.update_remote_client_info") {
        Core::Object* info = argOf<Core::Object>(map, "remote_client_info");
        err = required(info);
        if (!err) m_host->updateRemoteClientInfo(info);
    } else if (name == "space.remove_remote_client") {
        Core::MemberId member;
        member.fromString(stringOf(map, "member_id"));
        (void)m_host->removeRemoteClientNode(member);
    } else if (name == "space.continue_updates") {
        Core::Object* handler = argOf<Core::Object>(map, "update_handler");
        if (handler) err = m_host->continueUpdates(handler);
    } else if (name == "space.log") {
        err = required(argOf<Core::Object>(map, "space"));
        const Core::StringValue module = stringOf(map, "module_name");
        if (!err && !Core::Log::m_logger.load()) {
            std::ostringstream text;
            text << "processMap ";
            m_host->streamSpace(text, 0);
            text << "\n";
            std::cerr << text.str();
        } else if (!err && Core::Log::isEnabled(module, Core::LogDefs::INFO)) {
            std::ostringstream text;
            m_host->streamSpace(text, 0);
            Core::Log::write(module, Core::LogDefs::INFO, XQ_FILE, __LINE__, "processMap", text.str());
        }
    } else if (name == "space.set_persister") {
        err = install(map, "space.set_persister_reply", &SpaceActor::setPersister);
    } else if (name == "space.clear_persister") {
        err = install(map, "space.clear_persister_reply", &SpaceActor::clearPersister);
    } else if (name == "space.set_persister_reply") {
        err = processInstallReply(map, false, true);
    } else if (name == "space.clear_persister_reply") {
        err = processInstallReply(map, false, false);
    } else if (name == "space.set_router") {
        err = install(map, "space.set_router_reply", &SpaceActor::setRouter);
    } else if (name == "space.clear_router") {
        err = install(map, "space.clear_router_reply", &SpaceActor::clearRouter);
    } else if (name == "space.set_router_reply") {
        err = processInstallReply(map, true, true);
    } else if (name == "space.clear_router_reply") {
        err = processInstallReply(map, true, false);
    } else if (name == "space.set_persister_space") {
        m_host->setPersisterSpace(argOf<Core::Object>(map, "persister_space"));
    } else if (name == "space.set_router_space") {
        m_host->setRouterSpace(argOf<Core::Object>(map, "router_space"));
    } else if (name == "space.alter_space") {
        err = processAlterSpace(map);
    } else if (name == "space.recover_space") {
        err = processRecover(map);
    } else if (name == "space.recover_space_timer") {
        err = doRecover(map);
    } else if (name == "spaceActor.reset_profile") {
        m_profile->clear();
    } else if (name == "update_site_state") {
        if (!argOf<Core::Object>(map, "site_state"))
            err = XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "site_state is null");
    } else if (name == "remove_site_state") {
    } else if (name == "space.suspend_persistence") {
        if (m_host->hasPersisterSpace()) err = m_host->suspendPersistence();
    } else if (name == "space.resume_persistence") {
        if (m_host->hasPersisterSpace()) err = m_host->resumePersistence();
    } else {
        return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, textOf(map));
    }
    if (err && !err->isNoTrace()) XQ_TRACE(err);
    return err;
}

Core::Ref<Core::Exception> SpaceActor::install(Core::Map* map, const char* replyName,
                                               Core::Ref<Core::Exception> (SpaceActor::*how)(Core::Map*)) {
    put(map, "handler", Core::Value(static_cast<Core::Object*>(this)));
    Core::Ref<Core::Exception> failed = (this->*how)(map);
    if (!failed) return nullptr;
    // Answered like the companion would: the reply comes back here first.
    Core::Ref<SpaceNack> nack(new SpaceNack(failed.get()));
    put(map, "name", Core::Value(replyName));
    put(map, "response", Core::Value(nack.get()));
    XQ_RETURN_IF_ERROR(handleObject(map, 0));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceActor::processInstallReply(Core::Map* map, bool isRouter, bool isSet) {
    auto* signal = argOf<Core::Semaphore>(map, "signal");
    Core::Ref<Core::Exception> err;
    if (isSet && dynamic_cast<SpaceAck*>(argOf<SpaceRsp>(map, "response"))) {
        err = isRouter ? m_host->installRouter(argOf<Core::Object>(map, "router"))
                       : m_host->installPersister(argOf<Core::Object>(map, "persister"));
        if (err) {
            if (isRouter)
                SPACE_LOG(getModuleName(), Core::LogDefs::FINEST,
                       "toSeeder failed on route space : " << err->toString());
            // The sender sees the failure instead of the acknowledgement.
            Core::Ref<SpaceNack> nack(new SpaceNack(err.get()));
            put(map, "response", Core::Value(nack.get()));
        }
    }
    if (!signal) {
        if (err) return XQ_TRACE(err);
        return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
    }
    signal->give();
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> SpaceActor::processAlterSpace(Core::Map* map) {
    (void)m_host->sendToRemoteClients(map);
    auto* def = argOf<FullSpaceDef>(map, "full_space_def");
    if (!def) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
    Core::Ref<FullSpaceDef> old = Core::Ref<FullSpaceDef>::share(m_host->getFullSpaceDef());
    Core::IndexDefList* next = def->getIndexDefList();
    Core::IndexDefList* current = old ? old->getIndexDefList() : nullptr;
    bool added = false;
    if (next) {
        for (size_t i = 0; i < next->size(); ++i) {
            Core::IndexDef* index = (*next)[i].get();
            if (current && current->getIndexDef(index->getName())) continue;
            XQ_RETURN_IF_ERROR(m_host->addIndexToBuild(index));
            added = true;
        }
    }
    if (current) {
        for (size_t i = 0; i < current->size(); ++i) {
            Core::IndexDef* index = (*current)[i].get();
            if (!next || !next->getIndexDef(index->getName())) m_host->dropIndex(index);
        }
    }
    m_host->setFullSpaceDef(def);
    SpaceDef* spaceDef = def->getSpaceDef();
    if (spaceDef && spaceDef->getPersistenceType() != SpaceDef::NO_PERSISTENCE && m_host->hasPersisterSpace())
        XQ_RETURN_IF_ERROR(m_host->alterPersisterSpace(def, old.get(), m_host->getAcceptedViewNum()));
    if (spaceDef && spaceDef->isRouted() && m_host->hasRouterSpace())
        XQ_RETURN_IF_ERROR(m_host->alterRouterSpace(def, old.get()));
    if (added) (void)m_host->buildIndexes();
    return nullptr;
}

Core::Ref<Core::Exception> SpaceActor::setPersister(Core::Map* request) {
    XQ_RETURN_IF_ERROR(m_host->setPersister(request));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceActor::clearPersister(Core::Map* request) {
    XQ_RETURN_IF_ERROR(m_host->clearPersister(request));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceActor::setRouter(Core::Map* request) {
    XQ_RETURN_IF_ERROR(m_host->setRouter(request));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceActor::clearRouter(Core::Map* request) {
    XQ_RETURN_IF_ERROR(m_host->clearRouter(request));
    return nullptr;
}

void SpaceActor::profileSpaceActorObjects(int64_t startTime, Core::Object* object) {
    const int64_t elapsed = Core::Clock::getTime() - startTime;
    if (auto* event = dynamic_cast<Core::ReceiveEvent*>(object)) object = event->getBody().getObject();
    if (!object) return;
    std::string key;
    if (auto* request = dynamic_cast<SpaceRequest*>(object)) {
        if (!request->getMessage()) return;
        key = typeNameOf(request->getMessage());
    } else if (auto* tree = dynamic_cast<Core::TreeMap*>(object)) {
        key = "TreeMap." + stringOf(tree, "name").str();
    } else if (auto* hash = dynamic_cast<Core::HashMap*>(object)) {
        key = "HashMap." + stringOf(hash, "name").str();
    } else {
        key = typeNameOf(object);
    }
    Core::Value* entry = m_profile->getValue(Core::Value(key.c_str()));
    auto* pair = entry ? dynamic_cast<Core::Pair*>(entry->getObject()) : nullptr;
    if (!pair) {
        Core::Ref<Core::Pair> fresh(new Core::Pair(Core::Value(int64_t(1)), Core::Value(elapsed)));
        m_profile->insert(Core::Value(key.c_str()), Core::Value(fresh.get()));
        return;
    }
    pair->setFirst(Core::Value(pair->getFirst().getInt64() + 1));
    pair->setSecond(Core::Value(pair->getSecond().getInt64() + elapsed));
}

void SpaceActor::processAdminRequest(AdminRequest* request) {
    Core::Map* map = request->getRequest();
    const Core::StringValue name = stringOf(map, "name");
    const Core::Value* depthValue = map ? map->getValue(Core::Value("depth")) : nullptr;
    const int depth = depthValue && !depthValue->isNone() ? depthValue->getInt32() : 0;
    std::ostringstream text;
    if (name == AdminRequest::ADMIN_LOG_COMMAND) {
        m_host->streamSpace(text, 0);
    } else if (name == AdminRequest::ADMIN_ACTOR_COMMAND) {
        streamOut(text, TEXT, depth);
    } else if (name == AdminRequest::ADMIN_SPACE_PROFILER_COMMAND) {
        streamProfiler(text, TEXT, depth);
    } else {
        Core::Ref<Core::Exception> err = XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "name=" + name.str());
        request->acknowledge(err.get());
        return;
    }
    Core::Ref<Core::String> answer(new Core::String(text.str().c_str()));
    request->acknowledge(answer.get());
}

void SpaceActor::streamProfiler(std::ostream& out, Core::Format, int indent) const {
    const std::string I(static_cast<size_t>(indent > 0 ? indent : 0), '\t');
    out << I << "\t<SpaceActorProfiler>\n";
    for (auto it = m_profile->begin(); it != m_profile->end(); ++it) {
        const Core::Value* key = it.key();
        auto* pair = it.value() ? dynamic_cast<Core::Pair*>(it.value()->getObject()) : nullptr;
        if (!pair) continue;
        const int64_t count = pair->getFirst().getInt64();
        const int64_t time = pair->getSecond().getInt64();
        out << I << "\t\t<item>\n";
        out << I << "\t\t\t<name> " << (key && key->getString() ? key->getString()->c_str() : "") << " </name>\n";
        out << I << "\t\t\t<time> " << time << " </time>\n";
        out << I << "\t\t\t<count> " << count << " </count>\n";
        out << I << "\t\t\t<average> " << (count ? time / count : 0) << " </average>\n";
        out << I << "\t\t</item>\n";
    }
    out << I << "\t</SpaceActorProfiler>";
}

void SpaceActor::streamOut(std::ostream& out, Core::Format format, int indent) const {
    const std::string I(static_cast<size_t>(indent > 0 ? indent : 0), '\t');
    out << I << "<SpaceActor>\n";
    Core::Actor::streamOut(out, format, indent + 1);
    if (isSpaceProfiled()) {
        out << "\n";
        streamProfiler(out, format, indent);
    }
    out << "\n" << I << "</SpaceActor>";
}

void SpaceActor::streamRunnable(std::ostream& out, Core::Format format, int indent) const {
    const std::string I(static_cast<size_t>(indent > 0 ? indent : 0), '\t');
    out << I << "<SpaceActor>\n" << I << "\t<queue>\n";
    if (m_queue) m_queue->streamOut(out, format, indent + 2);
    out << "\n" << I << "\t</queue>\n" << I << "</SpaceActor>";
}

// ---- State changes and recovery ----

namespace {

const Core::Value* entryOf(Core::Map* map, const char* key) {
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    return v && !v->isNone() ? v : nullptr;
}

}  // namespace

Core::Ref<Core::Exception> SpaceActor::processSpaceState(SpaceState* newState, SpaceState* oldState) {
    if (!newState) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no new_space_state");
    SpaceActorHost* h = m_host;
    if (!h) return nullptr;
    SPACE_LOG(getModuleName(), Core::LogDefs::FINEST, "space_actor\n" << newState->toString());
    h->setCurrentSpaceState(newState);
    const int32_t state = newState->m_state;
    auto logDropped = [this](const Core::Ref<Core::Exception>& err) {
        if (err) SPACE_LOG(getModuleName(), Core::LogDefs::INFO, err->toString());
    };
    auto acceptIfIdle = [h] {
        if (!h->isViewAccepted() && h->getOutstandingCount() == 0) h->acceptView();
    };
    FullSpaceDef* def = h->getFullSpaceDef();
    const bool sharedNothing =
        def && def->getSpaceDef() && def->getSpaceDef()->getPersistenceType() == SpaceDef::SHARED_NOTHING;

    if (oldState) {
        if (oldState->m_state == state) {
            if (state == SpaceState::ready) {
                h->markPersisterInUse();
                h->setLoading(false);
                h->clearLoadWarning();
                acceptIfIdle();
            } else if ((state == SpaceState::initial || state == SpaceState::recover) && h->isLocalManager() &&
                       !newState->m_isDataLost && !newState->m_isLoadable && newState->m_quorum > 0 &&
                       newState->m_viewNum == 0) {
                Core::Ref<Core::Map> request(new Core::TreeMap());
                request->insert(Core::Value("name"), Core::Value("space.recover_space"));
                request->insert(Core::Value("space_name"), Core::Value::fromString(newState->m_spaceName));
                request->insert(Core::Value("recovery_policy"), Core::Value(newState->m_recoveryPolicy));
                request->insert(Core::Value("keep_files"), Core::Value(newState->m_isKeepFiles));
                request->insert(Core::Value("quorum_size"), Core::Value(newState->m_quorum));
                Core::Ref<Core::Exception> ignored = processRecover(request.get());
            } else if (state == SpaceState::recover &&
                       (newState->m_isDataLost || newState->m_isLoadable || newState->m_quorum <= 0) &&
                       newState->m_exception.length() > 0) {
                SPACE_LOG(getModuleName(), Core::LogDefs::FINEST, "Resetting loading to false");
                h->setLoading(false);
            }
            return nullptr;
        }
        if (state == SpaceState::ready) {
            h->removeTimeouts(0);
            h->markPersisterInUse();
            if (oldState->m_state == SpaceState::loading) logDropped(h->afterLoad());
        } else if (oldState->m_state == SpaceState::ready) {
            h->migrateTimeouts(1, 0);
            h->migrateTimeouts(2, 0);
        }
        if (state == SpaceState::recover && h->hasPersisterSpace() && h->isPersisterInUse() && sharedNothing) {
            Core::Ref<Core::Exception> err = h->reInitPersister();
            if (err) return XQ_TRACE(err);
            h->setResetPending(true);
            h->setLoading(false);
            h->clearLoadWarning();
            if (h->isLocalManager() && !newState->m_isDataLost) logDropped(h->tryInitial());
            return nullptr;
        }
    }

    switch (state) {
        case SpaceState::initial:
            if (h->isLocalManager() && h->getSeederCount() != newState->m_numSeeders)
                logDropped(h->setNumSeeders(static_cast<uint32_t>(h->getSeederCount())));
            if (h->hasPersisterSpace() && sharedNothing && h->isResetPending()) h->doReset();
            break;
        case SpaceState::loading:
        case SpaceState::suspended:
            h->markPersisterInUse();
            if (state == SpaceState::loading && newState->m_isFastLoad) {
                h->setLoading(true);
                h->clearLoadWarning();
            }
            break;
        case SpaceState::ready:
            h->markPersisterInUse();
            h->completeStateRequests();
            logDropped(h->updatePersisterView());
            h->retryWaitingRequests();
            h->setLoading(false);
            h->clearLoadWarning();
            acceptIfIdle();
            break;
        case SpaceState::recover:
            if (h->isLocalManager() && !newState->m_isDataLost) logDropped(h->tryInitial());
            break;
        default:
            break;
    }
    return nullptr;
}

Core::Ref<Core::Exception> SpaceActor::processRecover(Core::Map* request) {
    if (!m_host) return nullptr;
    if (m_host->isLocalManager()) {
        if (m_recovering) {
            SPACE_LOG(getModuleName(), Core::LogDefs::FINE, "recovery timer active");
            return nullptr;
        }
        XQ_RETURN_IF_ERROR(doRecover(request));
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(m_host->sendRecoverToManager(request));
    return nullptr;
}

bool SpaceActor::isRecoveryTimerArmed() {
    std::lock_guard<std::mutex> guard(m_recoveryTimerLock);
    return m_recoveryTimer && m_recoveryTimer->isActive();
}

Core::Ref<Core::Exception> SpaceActor::doRecover(Core::Map* request) {
    if (!m_host || !request) return nullptr;
    const Core::Value* v = entryOf(request, "view_num");
    const uint32_t requestView = v ? static_cast<uint32_t>(v->getInt64()) : 0;
    const uint32_t acceptedView = m_host->getAcceptedViewNum();
    const bool synched = m_host->isSynched();
    v = entryOf(request, "quorum_size");
    const int32_t quorum = v ? v->getInt32() : 0;
    SpaceState* record = m_host->getCurrentSpaceState();
    // A negative quorum never counts as met.
    const bool canSeed = record && quorum >= 0 && record->m_numSeeders >= static_cast<uint32_t>(quorum) &&
                         record->m_isSeedOk;
    SPACE_LOG(getModuleName(), Core::LogDefs::FINE,
              requestView << " view_num " << acceptedView << " " << (synched ? "true" : "false"));

    if (requestView != 0 && requestView == acceptedView && synched && canSeed) {
        m_recovering = false;
        v = entryOf(request, "space_name");
        const Core::StringValue space = v && v->getString() ? Core::StringValue(v->getString()->c_str()) : Core::StringValue();
        v = entryOf(request, "recovery_policy");
        const int32_t policy = v ? v->getInt32() : 0;
        v = entryOf(request, "keep_files");
        const bool keepFiles = v ? v->getBool() : false;
        m_host->setLoading(true);
        Core::Ref<Core::Exception> err = m_host->recoverNow(space, policy, keepFiles, quorum, requestView);
        if (err) {
            SPACE_LOG(getModuleName(), Core::LogDefs::FINE, err->getLastCause() << ", " << err->getLastMsg());
            m_host->setLoading(false);
        }
        return nullptr;
    }

    m_recovering = true;
    request->insert(Core::Value("name"), Core::Value("space.recover_space_timer"));
    request->insert(Core::Value("view_num"), Core::Value(static_cast<int64_t>(acceptedView)));
    if (m_host->armRecoveryTimer(request, RECOVERY_TIMER_MS)) return nullptr;
    std::lock_guard<std::mutex> guard(m_recoveryTimerLock);
    if (m_stopped.load()) return nullptr;
    if (m_recoveryTimer) m_recoveryTimer->cancel();
    m_recoveryTimer = new Core::Timer(this, request, 0);
    Core::Ref<Core::Exception> ignored = m_recoveryTimer->start(RECOVERY_TIMER_MS, false);
    return nullptr;
}

#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <mutex>

#include "common/space/main/SpaceActorHost.h"
#include "common/space/main/SpaceComponents.h"
#include "core/collection/Map.h"
#include "core/collection/Pair.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/Actor.h"
#include "core/time/Timer.h"
#include "core/services/transport/base/Connection.h"

namespace Core {
class Dispatcher;
}  // namespace Core

class AdminRequest;
class AdvisorySpace;
class AsyncResponse;
class MemberSpace;
class SpaceRequest;
class TimerMsg;

// The space's one thread on this member: every request, response, update,
// signal, timer, time-out, membership event and admin request of the space
// is handed to it and handled here one at a time, so the components behind
// it take no lock. What it calls of the space goes through the components'
// actor host.
//
//   Ref<SpaceActor> actor(new SpaceActor());
//   actor->initialize(components, dispatcher);  // name, receiver at level 1
//   actor->start();                              // the space's start does this
//   actor->handleObject(request, 2);             // an application request
//   actor->stop();                               // everyone waiting is answered
class SpaceActor : public Core::Actor {
public:
    static constexpr uint32_t THREAD_STACK_SIZE = 1048576;
    static constexpr int32_t LEVELS = 3;
    // How long the manager lets a space's view settle before it recovers.
    static constexpr int32_t RECOVERY_TIMER_MS = 3000;

    // The timer kinds a space's timers post.
    enum TimerKind : uint32_t {
        NO_TIMER = 0,
        ENTRY_TIMER = 1,
        PERSIST_TIMER = 3,
        STATS_TIMER = 5,
        STATS_HISTORY_TIMER = 6,
        CLIENT_STATS_TIMER = 7,
        CONSISTENCY_TIMER = 8,
        SN_PERSIST_TIMER = 9,
    };
    static constexpr int32_t ENTRY_TTL_PERIOD = 1000;
    static constexpr int32_t UPDATE_CLIENT_STATS = 30000;

    // The transaction outcomes a Pair carries as its second value.
    enum PairKind : int32_t { PAIR_NONE = 0, PAIR_COMMIT = 1, PAIR_ROLLBACK = 2 };

    SpaceActor();
    ~SpaceActor() override;

    // Keeps the components, takes their module name as actor and thread
    // name, and attaches to the dispatcher under it at level 1. Does not
    // start the thread. Components without an actor host are refused.
    virtual Core::Ref<Core::Exception> initialize(SpaceComponents* components,
                                                  Core::Dispatcher* dispatcher = nullptr);
    // Queues the object; once stopped the error carries a "peer_invalid"
    // frame "space not connected". Any thread.
    Core::Ref<Core::Exception> handleObject(Core::Object* object, int32_t priority) override;
    int32_t getDefaultPriority() const override { return 1; }
    // Detaches from the dispatcher, then stops the loop: objects still
    // queued are answered ("actor_stopped"), requests in flight fail, and
    // only then are the listeners detached. Never on the actor's thread.
    Core::Ref<Core::Exception> stop() override;

    void processObject(Core::Object* object) override;
    void processStart() override;
    bool mayRunInline() const override;
    void processStop(Core::Stop* stop) override;

    // Profiling: set from any thread, read by the loop once per object.
    void setSpaceProfile(bool on) { m_profiling.store(on, std::memory_order_relaxed); }
    bool isSpaceProfiled() const { return m_profiling.load(std::memory_order_relaxed); }

    void setMemberSpace(MemberSpace* space) { m_memberSpace = space; }
    void setAdvisorySpace(AdvisorySpace* space) { m_advisorySpace = space; }

    // The control signals; connection is the peer's when the map came from
    // another member.
    virtual Core::Ref<Core::Exception> processMap(Core::Map* map, Core::Connection* connection);
    virtual Core::Ref<Core::Exception> processLockTimeout(SpaceRequest* request);
    virtual Core::Ref<Core::Exception> setPersister(Core::Map* request);
    virtual Core::Ref<Core::Exception> clearPersister(Core::Map* request);
    Core::Ref<Core::Exception> setRouter(Core::Map* request);
    Core::Ref<Core::Exception> clearRouter(Core::Map* request);

    Core::Ref<Core::Exception> checkAccess(Core::Object* object);
    // A caller's request: checked, then registered and sent on; returns the
    // failure to log.
    Core::Ref<Core::Exception> processRequest(SpaceRequest* request);
    Core::Ref<Core::Exception> processPair(Core::Pair* pair);
    Core::Ref<Core::Exception> processAsyncResponse(AsyncResponse* response);
    Core::Ref<Core::Exception> processTimerMsg(TimerMsg* message);
    Core::Ref<Core::Exception> processSpaceTimeout(SpaceRequest* request);
    Core::Ref<Core::Exception> processProtocolTimeout(SpaceRequest* request);
    void processAdminRequest(AdminRequest* request);
    // The space's state record changed: the components follow it. Only a
    // failed persister re-initialisation is returned.
    Core::Ref<Core::Exception> processSpaceState(SpaceState* newState, SpaceState* oldState);
    // A recovery request: the manager waits for the view to settle, any
    // other member forwards it to the manager once.
    Core::Ref<Core::Exception> processRecover(Core::Map* request);
    Core::Ref<Core::Exception> doRecover(Core::Map* request);
    void profileSpaceActorObjects(int64_t startTime, Core::Object* object);

    // The rights a request message asks (operation bits of a privilege);
    // -1 for a class the table does not know, which is refused.
    static int32_t rightsOf(SpaceReq* message);

    void streamProfiler(std::ostream& out, Core::Format format, int indent) const;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    void streamRunnable(std::ostream& out, Core::Format format, int indent) const;

    SpaceComponents* getComponents() const { return m_components.get(); }
    Core::TreeMap* getProfile() const { return m_profile.get(); }
    bool isRecovering() const { return m_recovering; }
    void setRecovering(bool on) { m_recovering = on; }
    // Whether the actor's own recovery timer is armed.
    bool isRecoveryTimerArmed();

protected:
    SpaceActorHost* host() const { return m_host; }
    // Logs a handler's error: FINEST for a closed socket, else ERROR.
    void logError(Core::Exception* error);
    // Answers an object that will never be handled: a request fails with
    // "actor_stopped", a signal's semaphore is given, an admin request is
    // answered.
    void answerUnhandled(Core::Object* object, Core::Exception* error);
    // Hands the installing request on; a failure comes back to this actor
    // as the reply carrying a nack.
    Core::Ref<Core::Exception> install(Core::Map* map, const char* replyName,
                                       Core::Ref<Core::Exception> (SpaceActor::*how)(Core::Map*));
    Core::Ref<Core::Exception> processInstallReply(Core::Map* map, bool isRouter, bool isSet);
    // ---- Companion side of attaching (SpaceActorCompanions.cpp) ----
    // Answers an attach or detach map on the map's "handler" at level 0:
    // "response" a SpaceAck, or a SpaceNack carrying error; "name" becomes
    // replyName. Without a handler the semaphore is given here, so the
    // caller never waits for an answer that cannot come.
    Core::Ref<Core::Exception> answerHandler(Core::Map* map, const char* replyName, Core::Exception* error);
    Core::Ref<Core::Exception> processAlterSpace(Core::Map* map);
    Core::Ref<Core::Exception> processReceiveEvent(Core::Object* event);

    Core::Ref<SpaceComponents> m_components;
    SpaceActorHost* m_host;  // held through the components
    MemberSpace* m_memberSpace;
    AdvisorySpace* m_advisorySpace;
    Core::Dispatcher* m_dispatcher;
    bool m_recovering;
    Core::Ref<Core::TreeMap> m_profile;
    std::atomic<bool> m_profiling;
    // Set by stop before anything else: a never-started actor refuses too.
    std::atomic<bool> m_stopped;
    // The recovery timer of the actor's own, when the host keeps none.
    std::mutex m_recoveryTimerLock;
    Core::Ref<Core::Timer> m_recoveryTimer;
};

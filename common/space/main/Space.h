#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>

#include "common/site/TransactionLog.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceMemberDef.h"
#include "common/watchdog/TimeoutTarget.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"
#include "core/collection/Map.h"
#include "core/collection/MemberIdList.h"
#include "core/services/basic/ResourceId.h"
#include "core/time/Timer.h"

namespace Core {
class Dispatcher;
}  // namespace Core

class AdminRequest;
class ClientStats;
class EntryManager;
class Gmp;
class Metaspace;
class NodeManager;
class PeerChangeProcessor;
class RequestManager;
class RequestProcessor;
class ResponseProcessor;
class SpaceActor;
class SpaceActorHost;
class SpaceHost;
class SpaceStats;
class SpaceStateManager;
class SpaceTimers;
class PersisterSpace;
class ResourceIdFactory;
class RouterSpace;
class SiteState;
class SpaceComponents;
class SpaceUpdate;

// One space on this member, as applications, the admin commands, the space
// manager and the system spaces hold it: its definition, its components and
// its timers, its life cycle and its control signals. The keyed operations
// come with the request forms.
class Space : public TimeoutTarget {
public:
    // Names empty, no definition, join count 0; the components record
    // already points back here. The name form serves holders that only need
    // a named space.
    Space();
    explicit Space(const Core::StringValue& name);
    // Stops nothing that stop or reset has already stopped; a space released
    // while still wired stops its timers and actor and drops its components.
    ~Space() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    Core::StringValue getName() const override { return m_name; }
    const Core::StringValue& getSpaceName() const { return m_name; }
    const Core::StringValue& getMetaspaceName() const { return m_metaspaceName; }
    // Metaspace name, "." and space name: the space's log module.
    const Core::StringValue& getModuleName() const { return m_logModule; }
    SpaceComponents* getComponents() const { return m_components.get(); }
    ResourceIdFactory* getIdFactory() const { return m_idFactory.get(); }

    // The current definition, held for the caller: a replacement never
    // frees a definition a reader still uses.
    Core::Ref<FullSpaceDef> getFullSpaceDef() const;
    void setFullSpaceDef(FullSpaceDef* def);

    virtual bool isSystemSpace() const { return false; }
    virtual bool isAdvisorySpace() const { return false; }
    virtual bool hasSpaceState() const { return false; }

    // ---- Life cycle ----
    // Names the space, fills its components record and creates, initialises
    // and wires the components, the actor (attached to dispatcher under the
    // module name), the space lock and the timers (none armed), and has the
    // watchdog age its requests. gmp and config are not used. Only the
    // request processor's failure stops it.
    Core::Ref<Core::Exception> initialize(const Core::StringValue& name, Metaspace* metaspace,
                                          FullSpaceDef* def, Gmp* gmp, Core::Dispatcher* dispatcher,
                                          Core::Map* config);
    // Starts the actor, then arms the timers: statistics first, then expiry,
    // persistence and consistency; the first failure stops the sequence.
    virtual Core::Ref<Core::Exception> start();
    // Cancels every timer, stops the actor (everyone it holds is answered),
    // leaves the watchdog and drops the record's components. The actor's
    // stop error is the only failure; the timers are cancelled by then.
    virtual Core::Ref<Core::Exception> stop();
    // Stops the actor first: when that fails nothing else changes. Then as
    // stop, and detaches the actor from the membership front.
    virtual Core::Ref<Core::Exception> reset();
    SpaceActor* getSpaceActor() const { return m_spaceActor.get(); }
    // What initialize makes; kinds of spaces bring their own.
    virtual Core::Ref<SpaceActor> createSpaceActor();
    virtual Core::Ref<RequestProcessor> createRequestProcessor();
    virtual Core::Ref<ResponseProcessor> createResponseProcessor();
    // The space-statistics system space, which logs the statistics history.
    virtual bool isStatsSpace() const { return false; }
    SpaceHost* getSpaceHost() const;

    // Kept once; a later definition only compared ("space_member_def_mismatch").
    Core::Ref<Core::Exception> setSpaceMemberDef(SpaceMemberDef* def);
    SpaceMemberDef* getSpaceMemberDef() const { return m_spaceMemberDef.get(); }

    // Holders of the space on this member, changed atomically; each returns
    // the new count.
    int64_t incrementUseCount() { return m_useCount.fetch_add(1) + 1; }
    int64_t decrementUseCount() { return m_useCount.fetch_sub(1) - 1; }
    int64_t getUseCount() const { return m_useCount.load(); }

    // The timer of a kind (SpaceActor::TimerKind); null for one the space
    // does not have.
    Core::Ref<Core::Timer> getTimer(uint32_t kind) const;
    const SpaceTimers& getTimers() const { return *m_timers; }
    Core::Mutex* getSpaceLock() const { return m_spaceLock.get(); }

    // ---- Control signals ----
    // Each hands a map naming the signal to the space's actor, at level 0
    // ahead of data requests (the profile reset at 1), and returns without
    // waiting; "peer_invalid" ("space not connected") once the actor takes
    // nothing more.
    virtual Core::Ref<Core::Exception> alterSpace(FullSpaceDef* def);
    Core::Ref<Core::Exception> setRouterSpace(RouterSpace* router);
    Core::Ref<Core::Exception> setPersisterSpace(PersisterSpace* persister);
    Core::Ref<Core::Exception> resumePersistence();
    Core::Ref<Core::Exception> suspendPersistence();
    Core::Ref<Core::Exception> resetSpaceProfile();
    Core::Ref<Core::Exception> removeSiteState(const Core::StringValue& siteName);
    Core::Ref<Core::Exception> updateSiteState(SiteState* state);
    // The request itself goes to the actor, at its own level or 0 without one.
    Core::Ref<Core::Exception> requestAdminInfo(AdminRequest* request);
    // The space's client statistics record, fetched once from
    // "$client_stats" and kept; none for a system space, and none (tried
    // again next time) when the fetch fails. Called on the actor's thread.
    ClientStats* getClientStats();
    // Resets the space's statistics on every member that holds the space:
    // the members are those whose "$space_members" record names this space,
    // compared as a literal, and each is asked through the statistics
    // reset invocation.
    Core::Ref<Core::Exception> resetSpaceStats();
    // The space's statistics record while it keeps statistics; stop removes
    // this member's entry from "$space_stats".
    void setSpaceStats(SpaceStats* stats);
    SpaceStats* getSpaceStats() const { return m_spaceStats.get(); }
    // Invokes the named member invocable on each listed member; results by
    // member. Until member invocation exists only an empty list succeeds.
    virtual Core::Ref<Core::Exception> invokeMembers(Core::Ref<Core::Map>& results,
                                                     const Core::StringValue& invocable,
                                                     Core::MemberIdList* members, Core::Map* context,
                                                     int64_t timeoutMs);
    // The member invocation that resets a member's statistics of a space.
    static const char* const SPACE_STATS_INVOCABLE_RESET;

    // ---- Request time-outs, on the watchdog's thread ----
    // Each only queues the time-out for the actor at its default level.
    Core::Ref<Core::Exception> handleSpaceTimeout(SpaceRequest* request) override;
    Core::Ref<Core::Exception> handleProtocolTimeout(SpaceRequest* request) override;
    Core::Ref<Core::Exception> handleLockTimeout(SpaceRequest* request) override;
    Core::Ref<Core::Exception> handleRouteTimeout(SpaceRequest* request) override;

    // ---- Name rules ----
    // Begins with "$": the grid's own spaces, companions among them.
    static bool isSystemSpaceName(const Core::StringValue& name);
    // "$r..." and "$p...": router and persister companions.
    static bool isRouterSpaceName(const Core::StringValue& name);
    static bool isPersisterSpaceName(const Core::StringValue& name);
    // ASCII letters, digits, "-" and "_", not beginning with "$" or "_";
    // the empty name passes (callers that need one check for it).
    static bool isValidName(const Core::StringValue& name);
    static bool isValidFieldName(const Core::StringValue& name);

    // A time-out in milliseconds as lives of REQUEST_TTL_PERIOD (50 ms): -1 stays
    // eternal, 0 stays 0, anything else below one period is one life.
    static int32_t toLives(int64_t millis);

    // The site-replication log record of one applied write: a put (its
    // space, new and replaced tuple) or a take (its space and the tuple
    // taken), whose transaction is the request requestId.
    static Core::Ref<TransactionLog> createTransactionLog(Core::ResourceId* requestId, SpaceUpdate* update);

    static const Core::Type TYPE;

protected:
    // Hands object to the actor at priority; the error carries a frame of
    // operation.
    virtual Core::Ref<Core::Exception> postToActor(Core::Object* object, int32_t priority,
                                                   const char* operation);
    // The actor's default level (1 without an actor).
    virtual int32_t getActorPriority() const;
    // A map with "name" and, when key is given, one more entry, posted.
    Core::Ref<Core::Exception> signal(Core::Map* map, const char* name, const char* key,
                                      const Core::Value& value, int32_t priority,
                                      const char* operation);
    Core::Ref<Core::Exception> postTimeout(const char* name, const char* key, SpaceRequest* request,
                                           const char* operation);

    Core::Ref<SpaceComponents> m_components;
    // Guards the definition reference only.
    mutable std::mutex m_defLock;
    Core::Ref<FullSpaceDef> m_fullSpaceDef;
    Core::Ref<ResourceIdFactory> m_idFactory;
    Core::StringValue m_logModule;
    Core::StringValue m_metaspaceName;
    Core::StringValue m_name;
    Core::Ref<ClientStats> m_clientStats;
    Core::Ref<SpaceStats> m_spaceStats;
    Core::Ref<SpaceActor> m_spaceActor;
    // The five timer kinds a space may have, created by initialize.
    std::unique_ptr<SpaceTimers> m_timers;
    Core::Ref<Core::Mutex> m_spaceLock;
    Core::Ref<SpaceMemberDef> m_spaceMemberDef;
    std::atomic<int64_t> m_useCount;

private:
    // Drops the record's references to the components and services, and the
    // space's own hold on the components.
    void dropComponents();
    void unwatch();

    // What the space owns of its components; the record names them without
    // counting.
    struct Owned;
    std::unique_ptr<Owned> m_owned;
    bool m_watched = false;
};

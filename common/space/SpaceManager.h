#pragma once

#include "common/space/system/ListenerRecords.h"

#include "common/site/LogCleaner.h"
#include "common/site/LogPlayer.h"
#include "common/site/SiteDef.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/Space.h"
#include "common/space/system/ClientStatsSpace.h"
#include "common/space/system/SpaceMemberSpace.h"
#include "common/space/system/SpaceStatsSpace.h"
#include "common/space/main/SpaceMemberDef.h"
#include "common/space/system/SpaceStateSpace.h"
#include <atomic>

#include "common/site/SiteState.h"

#include <memory>
#include <mutex>
#include <vector>

#include "core/collection/Map.h"
#include "core/services/basic/ResourceId.h"
#include "core/collection/StringList.h"
#include "core/collection/TreeMap.h"
#include "core/collection/Vector.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/transport/base/Dispatcher.h"

namespace Core {
class Connection;
}

class Gmp;
class MemberDescriptor;
class Metaspace;
class AdvisorySpace;
class GlobalSpace;
class QueryNode;
class ListenerDef;
class ListenerSpace;
class MemberSpace;
class QueryStatsSpace;
class RecoveryManager;
class RemoteClientSpace;
class SiteDefSpace;
class SiteManager;
class SiteStateSpace;
class SpaceDefSpace;
class SpaceRemoteClientSpace;
class SpaceStatsLogSpace;
class SystemSpace;
class SystemStatsSpace;
class TransactionLogSpace;
class TransactionSpace;

// The member's one space manager: the registry of its spaces by name, the
// settings it reads from the metaspace's configuration, the local site
// definition, the metaspace's "$space_state" and "$client_stats" records and
// the replication log's player and cleaner, and the life cycle a metaspace
// drives (initialise, system spaces, leave, stop), and the user spaces'
// definitions, joins, use counts and departures. No thread of its own: its
// operations run on their callers' threads.
class SpaceManager : public Core::Object {
public:
    SpaceManager();
    ~SpaceManager() override;

    // The manager's configuration; null before initialisation.
    Core::Map* getConfig() const { return m_config.get(); }
    SpaceStateSpace* getSpaceStateSpace() const;
    // The records of "$listeners" this member keeps: listeners that hear
    // every copy. Lives as long as the manager.
    ListenerRecords* getListenerRecords() const { return m_listenerRecords.get(); }
    ClientStatsSpace* getClientStatsSpace() const;
    SpaceMemberSpace* getSpaceMemberSpace() const;
    SpaceStatsSpace* getSpaceStatsSpace() const;
    LogPlayer* getLogPlayer() const { return m_logPlayer.get(); }
    LogCleaner* getLogCleaner() const { return m_logCleaner.get(); }

    // Binds the manager to its metaspace's parts and reads its settings:
    // the local site definition ("site_def", none when absent),
    // "system_seeder", "space.autojoin" and "space.autojoin.role" (exactly
    // "seeder" or "leech"; other text is logged and taken as seeder, an
    // empty one changes nothing).
    Core::Ref<Core::Exception> initialize(Metaspace* metaspace, Gmp* gmp,
                                          Core::Dispatcher* dispatcher, Core::Map* config);
    // Stops the recovery workers when there are any; never fails.
    void stop() const;

    // ---- Release by the owner (SpaceManagerRelease.cpp) ----
    // Stops every space still running (user spaces and companions before
    // the system spaces they report to) and forgets them all, the system
    // spaces too. A running space holds its manager through its components,
    // so the metaspace calls this as it goes: otherwise the manager, its
    // spaces and their actors' threads keep each other alive.
    void releaseSpaces();

    // Whether the space-definition system space exists (after
    // createSystemSpaces).
    bool holdsSpaceDefs() const;
    // The local site definition; none when the configuration gave none and
    // the system spaces have not set the default site yet.
    Core::Ref<SiteDef> getLocalSiteDef() const;
    // Replaces the local site definition (none clears it).
    void setLocalSiteDef(SiteDef* def);
    const Core::StringValue& getLogModule() const { return m_logModule; }
    bool isSystemSeeder() const { return m_isSystemSeeder; }
    bool isAutojoin() const { return m_isAutojoin; }
    SpaceMemberDef::DistributionRole getAutojoinRole() const { return m_autojoinRole; }
    int64_t getStatsLogInterval() const { return m_statsLogInterval; }
    bool isResetting() const { return m_isResetting.load(); }
    Core::StringList* getSystemSpaceNames() const { return m_systemSpaceNames.get(); }

    // ---- The registry, by name, in name order ----
    // Registers the space under its name, replacing a space of that name.
    void addSpace(Space* space);
    // Null when the name is not registered.
    Core::Ref<Space> getSpace(const Core::StringValue& name) const;
    // The definitions of every registered space, in name order.
    Core::Ref<Core::Vector> getSpaceDefs() const;
    uint64_t getSpaceCount() const;
    // The space's state from "$space_state": 0 (initial) when it has no
    // record; "peer_invalid" while the manager holds no "$space_state".
    Core::Ref<Core::Exception> getState(int32_t& state, const Core::StringValue& name) const;
    // A system or companion space's own definition when it is registered;
    // any other space's from "$spacedef_space" ("peer_invalid", "not
    // connected to metaspace" while the system spaces are missing).
    Core::Ref<Core::Exception> getFullSpaceDef(Core::Ref<FullSpaceDef>& def, const Core::StringValue& name) const;
    // The registry dump between <SpaceManager> and </SpaceManager>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    Core::Ref<Core::Exception> createSystemSpaces();
    Core::Ref<Core::Exception> joinSystemSpaces();
    Core::Ref<Core::Exception> leaveSpaces();
    Core::Ref<Core::Exception> resetSpaces();
    Core::Ref<Core::Exception> defineSpace(FullSpaceDef* def);
    Core::Ref<Core::Exception> alterSpace(FullSpaceDef* def);
    Core::Ref<Core::Exception> joinSpace(Core::Ref<Space>& space, const Core::StringValue& name,
                                         SpaceMemberDef* memberDef);
    Core::Ref<Core::Exception> destroySpace(Space* space, SpaceMemberDef::DistributionRole role,
                                            bool forceLeave);
    Core::Ref<Core::Exception> dropSpace(const Core::StringValue& name, bool doClientCheck);
    // Forgets the name's space; an absent name changes nothing.
    void removeSpace(const Core::StringValue& name);
    Core::Ref<Core::Exception> recoverSpace(const Core::StringValue& name, int recoveryPolicy,
                                            bool keepFiles, int quorumSize, bool recoveryAsync);
    Core::Ref<Core::Exception> recover(int recoveryPolicy, bool keepFiles, int quorumSize,
                                       int threadCount, bool recoveryAsync);
    Core::Ref<Core::Exception> resumeSpace(const Core::StringValue& name);
    Core::Ref<Core::Exception> resetSpace(const Core::StringValue& name);
    // Each takes the whole request map ("space_name", "result_map").
    Core::Ref<Core::Exception> suspendPersistence(Core::Map* request);
    Core::Ref<Core::Exception> resumePersistence(Core::Map* request);
    Core::Ref<Core::Exception> cleanupDatastore(Core::Map* request);
    Core::Ref<Core::Exception> autoJoinSpace(const Core::StringValue& name);

    // ---- System spaces, sites, notices, reset and recovery ----
    // Creates, initialises, registers and starts the nineteen system spaces
    // and readies the site manager, log player and log cleaner. The members
    // are set only once every step succeeded, so checkSystemSpaces never
    // passes over spaces that are not initialised; on a failure the new
    // spaces started so far are stopped and unregistered.
    // (createSystemSpaces and joinSystemSpaces are declared above.)
    // "peer_invalid" naming the first missing system space.
    Core::Ref<Core::Exception> checkSystemSpaces() const;
    // The system space of a name among the nineteen; null when absent.
    Core::Ref<Space> getSystemSpace(const Core::StringValue& name) const;
    SpaceDefSpace* getSpaceDefSpace() const;
    MemberSpace* getMemberSpace() const;
    ListenerSpace* getListenerSpace() const;
    TransactionSpace* getTransactionSpace() const;
    AdvisorySpace* getAdvisorySpace() const;
    SiteDefSpace* getSiteDefSpace() const;
    SiteStateSpace* getSiteStateSpace() const;
    GlobalSpace* getGlobalSpace() const;
    GlobalSpace* getBackupGlobalSpace() const;
    TransactionLogSpace* getTransactionLogSpace() const;
    // Releases one system space's member (a remote client's leave releases
    // "$sys_stats" and "$spacedef_space"); false for a name not among them.
    bool releaseSystemSpace(const Core::StringValue& name);
    SiteManager* getSiteManager() const;
    RecoveryManager* getRecoveryManager() const;

    Core::Ref<Core::Exception> defineLocalSiteDef();
    // Takes def as the local definition when its alias is exactly "$local".
    Core::Ref<Core::Exception> notifySiteDef(SiteDef* def);
    Core::Ref<Core::Exception> removeSiteState(const Core::StringValue& siteName);
    Core::Ref<Core::Exception> updateSiteState(SiteState* state);
    Core::Ref<Core::Exception> getSiteState(SiteState::State& out, const Core::StringValue& siteName) const;
    Core::Ref<Core::Exception> getSiteRemoteState(SiteState::RemoteState& out,
                                                  const Core::StringValue& siteName) const;

    Core::Ref<Core::Exception> addListenerDef(ListenerDef* def);
    Core::Ref<Core::Exception> removeListenerDef(ListenerDef* def);
    // Hands (id, 1) or (id, 2) to every registered space's actor. Every
    // space is told even past one that refuses; the first error is returned.
    Core::Ref<Core::Exception> commitTransaction(Core::ResourceId* transactionId);
    Core::Ref<Core::Exception> rollbackTransaction(Core::ResourceId* transactionId);
    // Posts "persisted_space_state" to the space and its "$p." companion;
    // never fails.
    Core::Ref<Core::Exception> notifySpaceState(SpaceState* newState, SpaceState* oldState);

    // ---- What the system spaces' listeners ask, on their own threads ----
    // A definition stored under a new name: the automatic join, queued on
    // the metaspace actor like every join (directly without a metaspace).
    // Nothing while automatic joins are off or for a system space's name.
    virtual Core::Ref<Core::Exception> autoJoinDefinedSpace(const Core::StringValue& name);
    // A stored definition changed: the member's space of its name, if any,
    // takes it.
    virtual Core::Ref<Core::Exception> alterJoinedSpace(FullSpaceDef* def);
    // ---- end of listeners block ----

    // Resets one space; none gives "space_not_found" "reset failed".
    Core::Ref<Core::Exception> reset(Space* space);
    Core::Ref<Core::Exception> suspendSpaces();
    void resumeSpaces();

    // ---- Companions, persistence administration, remote clients and
    // statistics timers (SpaceManagerCompanions/Persistence/Clients/Stats.cpp) ----
    // The persister companion "$p." + name and the router companion "$r." +
    // name of a registered, initialised space: created with a definition
    // derived from the space's, started, registered, joined with use count 1
    // and handed to the space. A failure before registration leaves nothing
    // behind; a later one leaves the companion registered, so destroying
    // the space still finds it by name.
    Core::Ref<Core::Exception> createPersisterSpace(Space* space);
    Core::Ref<Core::Exception> createRouterSpace(Space* space, SpaceDef::DistributionPolicy policy);
    // One space's persistence administration: its outcome recorded in
    // results under name ("success", the failure's code, "space_not_found",
    // "suspend_not_supported" or "resume_not_supported"). Space null: looked
    // up by name. Always succeeds.
    Core::Ref<Core::Exception> suspendPersistence(Core::Map* results, const Core::StringValue& name, Space* space);
    Core::Ref<Core::Exception> resumePersistence(Core::Map* results, const Core::StringValue& name, Space* space);
    Core::Ref<Core::Exception> cleanupDatastore(Core::Map* results, const Core::StringValue& name, Space* space);
    // A remote client's spaces: its nineteen system spaces, each with an
    // actor of its own; user spaces opened and closed by use count; every
    // space stopped on leave; proxy news told to every space's actor.
    Core::Ref<Core::Exception> createRemoteSystemSpaces(Core::Dispatcher* dispatcher, MemberDescriptor* descriptor);
    Core::Ref<Core::Exception> createRemoteSpace(Core::Ref<Space>& space, const Core::StringValue& name,
                                                 Core::Dispatcher* dispatcher, MemberDescriptor* descriptor);
    Core::Ref<Core::Exception> destroyRemoteSpace(Space* space, bool force);
    Core::Ref<Core::Exception> leaveRemoteSpaces();
    // "retry_delay" 0 when the client dropped the connection, else 30000.
    Core::Ref<Core::Exception> removeProxyConnection(Core::Connection* connection, bool droppedByClient);
    Core::Ref<Core::Exception> setRemoteClientTimedOut();
    static constexpr int32_t PROXY_RETRY_DELAY = 30000;
    // The statistics timers' work: this process's client statistics into
    // "$client_stats" (a failure is logged and dropped), and each user
    // space's older statistics snapshots into "$space_stats_log" in one bulk
    // write per space, the newest kept as the next run's base.
    void updateClientStats();
    Core::Ref<Core::Exception> logSpaceStatsHistory();

protected:
    // The companion's join, apart so a test can watch or refuse it.
    virtual Core::Ref<Core::Exception> joinCompanion(Space* companion);
    // The companion's statistics record, made before it is counted as used.
    virtual Core::Ref<Core::Exception> initializeCompanion(Space* companion);
    // ---- end of companions block ----

protected:
    // The steps of createSystemSpaces that touch a space, apart so a test
    // can watch their order or make one fail.
    virtual Core::Ref<Core::Exception> initializeSystemSpace(SystemSpace* space);
    virtual Core::Ref<Core::Exception> startSystemSpace(Space* space);
    // The space's reset, as resetSpaces calls it.
    virtual Core::Ref<Core::Exception> resetOne(Space* space);
    // One row of joinSystemSpaces: join, then seed when asked.
    virtual Core::Ref<Core::Exception> joinSystemSpace(Space* space, bool initialize, bool seeder);
    virtual Core::Ref<Core::Exception> createSystemRouterSpace(Space* space);

private:
    // The registry's spaces, in name order, copied under the lock so that
    // no actor is waited for while the lock is held.
    std::vector<Core::Ref<Space>> copySpaces() const;
    // Releases the nineteen system spaces; the site and recovery managers stay.
    void clearSystemSpaces();
    // The recovery manager, initialised with the metaspace on first use.
    RecoveryManager* prepareRecoveryManager();
    Core::Ref<Core::Exception> settleTransaction(Core::ResourceId* transactionId, int32_t state,
                                                 const char* operation);
    Core::Ref<Core::Exception> notifySites(const Core::StringValue* siteName, SiteState* state);
    // The nineteen, in creation order; the four stand-ins above are among them.
    // The other fifteen system spaces, the site and recovery managers.
    struct SystemSpaces;
    static SystemSpaces* newSystemSpaces();
    static void deleteSystemSpaces(SystemSpaces* spaces);
    std::unique_ptr<SystemSpaces, void (*)(SystemSpaces*)> m_system{newSystemSpaces(), &deleteSystemSpaces};
    // ---- end of system spaces block ----

    // ---- System spaces read from other threads (SpaceManagerSystem.cpp) ----
    // The getters and checkSystemSpaces may run on any thread while the
    // metaspace actor publishes or drops the system spaces: every write of
    // the system-space members and every read off the actor takes this
    // lock, which is never held while waiting on anything.
    mutable std::mutex m_systemLock;
    // What the last release dropped, kept until the next publish, so that
    // a pointer handed out just before a reset or leave stays valid while
    // the stopped space refuses its calls.
    std::vector<Core::Ref<Core::Object>> m_retiredSystemSpaces;
    // Drops every system-space member (under the lock) into the retired list.
    void retireSystemSpaces();

public:
    // "$space_state" held for a caller on another thread; null when absent.
    Core::Ref<SpaceStateSpace> holdSpaceStateSpace() const;

private:
    // ---- end of system spaces read from other threads ----


public:
    // ---- User spaces: define, alter, drop (SpaceManagerDefine.cpp); create,
    // join, destroy, leave (SpaceManagerJoin.cpp) ----
    // The role changes and stops these make on a space, one hook so a test
    // can watch their order or make one fail.
    enum SpaceStep { STEP_JOIN, STEP_TO_SEEDER, STEP_TO_LEECH, STEP_FORCE_TO_LEECH, STEP_LEAVE,
                     STEP_FORCE_LEAVE, STEP_STOP, STEP_DETACH_LISTENERS };
    static const char* stepName(SpaceStep step);
    // The work of joinSpace without its undo: registers a new space for a
    // defined name (read from "$spacedef_space", started, its companions
    // made), joins it, seeds it for a seeder, then counts the use (and the
    // metaspace's use when this call made the space).
    Core::Ref<Core::Exception> createSpace(Core::Ref<Space>& space, const Core::StringValue& name,
                                           SpaceMemberDef* memberDef);
    // destroySpace of the registered space of the name; none is success.
    Core::Ref<Core::Exception> destroySpace(const Core::StringValue& name, SpaceMemberDef::DistributionRole role,
                                            bool forceLeave);

protected:
    // ---- Companion hooks, filled in by the persister and router work ----
    // createCompanions: the "$p." and "$r." companions a newly registered
    // space's definition asks for, made before the space joins; its error
    // fails the join. detachPersister / detachRouter: take the persister or
    // router off a space being torn down or left; "nothing attached" is no
    // failure (SpaceManagerCompanionHooks.cpp: the detach names the object
    // the companion holds). Leaving, stopping and forgetting registered
    // companions when their space goes is done here, by name.
    virtual Core::Ref<Core::Exception> createCompanions(Space* space);
    virtual Core::Ref<Core::Exception> detachPersister(Space* space);
    virtual Core::Ref<Core::Exception> detachRouter(Space* space);
    // The user space a join creates for a definition.
    virtual Core::Ref<Space> newUserSpace(FullSpaceDef* def);
    // Ties a newly registered space to the state system space: its initial
    // state is tried, a failure only logged.
    virtual Core::Ref<Core::Exception> initializeSpace(Space* space);
    virtual Core::Ref<Core::Exception> spaceStep(Space* space, SpaceStep step);
    // The remote clients using the space: the "$space_remote_client"
    // records the condition holds for. Its least form (with the companion
    // hooks) counts none until remote clients keep their records.
    virtual Core::Ref<Core::Exception> countSpaceClients(uint64_t& count, const QueryNode* condition);

private:
    struct JoinProgress;
    Core::Ref<Core::Exception> createSpace(Core::Ref<Space>& space, const Core::StringValue& name,
                                           SpaceMemberDef* memberDef, JoinProgress& progress);
    // Puts back what a failed join did, and only that.
    Core::Ref<Core::Exception> undoJoin(Space* space, const JoinProgress& progress);
    // Force to leech, force out, stop.
    Core::Ref<Core::Exception> leaveAndStop(Space* space);
    // Leaves, stops and forgets the companions of a space torn down.
    Core::Ref<Core::Exception> destroyCompanions(Space* space, FullSpaceDef* def);
    // The detach hooks with their outcome logged; "nothing attached" is dropped.
    Core::Ref<Core::Exception> clearPersisterOf(Space* space);
    Core::Ref<Core::Exception> clearRouterOf(Space* space);
    // Forgets the name only while it still names this object; false when
    // it did not.
    bool unregister(Space* space);
    // Shared by leaveSpaces and resetSpaces (SpaceManagerReset.cpp): the
    // passes they walk the registry in, and which one a space belongs to
    // (a system space named "$r..." or "$p..." is still a system space).
    enum SpacePass { PASS_USER, PASS_PERSISTER, PASS_ROUTER, PASS_SYSTEM };
    static SpacePass passOf(Space* space);
    // Takes the member group's listeners of "$space_members" and "$members"
    // off, so no membership event reaches a space being taken down.
    void detachMembershipListeners();
    // Every listener of each space detached; an entry that is no space is
    // reported once the others are done.
    Core::Ref<Core::Exception> detachSpaceListeners(const std::vector<Core::Ref<Space>>& spaces);
    // Empties the registry and lets go of the system spaces; with endReset,
    // ends the state space's reset once the registry is empty.
    void forgetAllSpaces(bool endReset);
    // ---- end of user spaces block ----

private:
    // The request's result map after the request map was checked.
    static Core::Ref<Core::Exception> checkRequest(Core::Map* request);

    Core::StringValue m_logModule;
    Core::Ref<SiteDef> m_localSiteDef;
    Metaspace* m_metaspace;
    Core::Ref<SpaceStateSpace> m_spaceStateSpace;
    Core::Ref<SpaceMemberSpace> m_spaceMemberSpace;
    Core::Ref<ClientStatsSpace> m_clientStatsSpace;
    Core::Ref<SpaceStatsSpace> m_spaceStatsSpace;
    Core::Ref<LogPlayer> m_logPlayer;
    Core::Ref<LogCleaner> m_logCleaner;
    Core::Ref<Core::TreeMap> m_spaces;
    Gmp* m_gmp;
    Core::Dispatcher* m_dispatcher;
    Core::Ref<Core::Map> m_config;
    bool m_isSystemSeeder;
    bool m_isAutojoin;
    SpaceMemberDef::DistributionRole m_autojoinRole;
    int64_t m_statsLogInterval;
    std::atomic<bool> m_isResetting;
    std::atomic<bool> m_systemSpacesCreated;
    Core::Ref<Core::StringList> m_systemSpaceNames;
    Core::Ref<Core::Mutex> m_spacesLock;
    Core::Ref<Core::Mutex> m_siteDefLock;
    Core::Ref<ListenerRecords> m_listenerRecords{new ListenerRecords()};
};

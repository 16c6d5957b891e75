#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/Map.h"
#include "core/concurrency/Lock.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"
#include "core/services/transport/base/Connection.h"

namespace Core {
class IndexDef;
class SecurityProvider;
}  // namespace Core

class AsyncResponse;
class FullSpaceDef;
class OpResult;
class SpaceGroupEvent;
class SpaceMemberEvent;
class SpaceNack;
class SpaceReq;
class SpaceRequest;
class SpaceRsp;
class SpaceState;
class SpaceUpdate;
class StoreRetryMsg;

// What the space's actor needs of its space and of the components behind
// it: the request and response processors, the entry store's periodic work,
// the view, the listeners, the companion spaces and the access provider.
// The space implements it over its components; tests give a small fake.
// Every operation runs on the space's actor thread. The defaults are what a
// space without that component does.
class SpaceActorHost {
public:
    virtual ~SpaceActorHost() = default;

    // --- request and response path (request and response processors)
    // A request issued on this member: registered and processed.
    virtual Core::Ref<Core::Exception> processSpaceRequest(SpaceRequest* request) = 0;
    // A request message, local or received.
    virtual Core::Ref<Core::Exception> processSpaceReq(SpaceReq* request) = 0;
    // Delivers a refusal of request to its requester.
    virtual void sendNack(SpaceReq* request, SpaceNack* nack) = 0;
    virtual Core::Ref<Core::Exception> processRetryMsg(StoreRetryMsg* retry) = 0;
    virtual Core::Ref<Core::Exception> processSpaceRsp(SpaceRsp* response) = 0;
    virtual Core::Ref<Core::Exception> processSpaceUpdate(SpaceUpdate* update) = 0;
    // Finishes the asynchronous step result was waiting for.
    virtual Core::Ref<Core::Exception> processAsyncResponse(AsyncResponse* response, OpResult* result) {
        (void)response;
        (void)result;
        return nullptr;
    }

    // --- the space itself
    // A system space ("$" name); its requests are never access-checked.
    virtual bool isSystemSpace() const { return false; }
    // Whether the space's work may run on a thread that delivers it rather
    // than the actor's own: never while it may wait on a companion or call
    // an application's listener. Asked on the thread that runs the work.
    virtual bool runsOnAnyThread() const { return false; }
    // The metaspace's access provider; null when the space has no metaspace.
    virtual Core::SecurityProvider* getSecurityProvider() const { return nullptr; }
    virtual Core::StringValue getMetaspaceName() const { return Core::StringValue(); }
    // The lock that guards the completion of the space's requests.
    virtual Core::Lock* getSpaceLock() const { return nullptr; }
    virtual Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& id) = 0;
    // The current view's number.
    virtual uint32_t getCurrentViewNum() const = 0;
    virtual uint32_t getAcceptedViewNum() const { return getCurrentViewNum(); }
    // The member bound to a connection; false when none is.
    virtual bool getConnectionMember(Core::Connection* connection, Core::MemberId& member) const {
        (void)connection;
        (void)member;
        return false;
    }
    // A member of the space's current member list.
    virtual bool isSpaceMember(const Core::MemberId& member) const {
        (void)member;
        return false;
    }
    // Why the space is not ready ("not enough seeders ..."); empty without a
    // state manager.
    virtual Core::StringValue getStateCause() const { return Core::StringValue(); }
    // The space's text form (format 1).
    virtual void streamSpace(std::ostream& out, int indent) const { (void)out, (void)indent; }

    // --- membership events
    virtual Core::Ref<Core::Exception> processSpaceGroupEvent(SpaceGroupEvent* event) {
        (void)event;
        return nullptr;
    }
    // Handed to the members-of-spaces system space.
    virtual Core::Ref<Core::Exception> processSpaceMemberEvent(SpaceMemberEvent* event) {
        (void)event;
        return nullptr;
    }
    // Remote clients that joined the space before the actor started.
    virtual void addJoinedRemoteClients() {}

    // --- entry store work of the timers and transactions
    virtual Core::Ref<Core::Exception> scanForOutstandingReqs() { return nullptr; }
    virtual Core::Ref<Core::Exception> scanForEviction() { return nullptr; }
    virtual Core::Ref<Core::Exception> scanForExpiration(bool periodic) {
        (void)periodic;
        return nullptr;
    }
    virtual Core::Ref<Core::Exception> scanForPersist() { return nullptr; }
    virtual Core::Ref<Core::Exception> scanForSNPersist() { return nullptr; }
    virtual Core::Ref<Core::Exception> collectSpaceStats() { return nullptr; }
    virtual Core::Ref<Core::Exception> clearConsistencyCheckMap() { return nullptr; }
    // The space manager's statistics history and client statistics.
    virtual Core::Ref<Core::Exception> logSpaceStatsHistory() { return nullptr; }
    virtual void updateClientStats() {}
    // Intervals in milliseconds, read at every re-arm.
    virtual int32_t getPersistInterval() const { return 100; }
    virtual int32_t getStatsInterval() const { return 5000; }
    virtual int32_t getConsistencyCheckInterval() const { return 180000; }
    virtual int32_t getStatsLogInterval() const { return 60000; }
    virtual Core::Ref<Core::Exception> commitTransaction(Core::ResourceId* transactionId) {
        (void)transactionId;
        return nullptr;
    }
    virtual Core::Ref<Core::Exception> rollbackTransaction(Core::ResourceId* transactionId) {
        (void)transactionId;
        return nullptr;
    }

    // --- definition changes and indexes
    virtual FullSpaceDef* getFullSpaceDef() const { return nullptr; }
    // Installs def in the space and its components.
    virtual void setFullSpaceDef(FullSpaceDef* def) { (void)def; }
    virtual Core::Ref<Core::Exception> addIndexToBuild(Core::IndexDef* def) {
        (void)def;
        return nullptr;
    }
    virtual void dropIndex(Core::IndexDef* def) { (void)def; }
    virtual Core::Ref<Core::Exception> buildIndexes() { return nullptr; }
    virtual Core::Ref<Core::Exception> continueBuildIndexes() { return nullptr; }
    // The companion spaces' share of a definition change.
    virtual Core::Ref<Core::Exception> alterPersisterSpace(FullSpaceDef* def, FullSpaceDef* old,
                                                           uint32_t viewNum) {
        (void)def, (void)old, (void)viewNum;
        return nullptr;
    }
    virtual Core::Ref<Core::Exception> alterRouterSpace(FullSpaceDef* def, FullSpaceDef* old) {
        (void)def, (void)old;
        return nullptr;
    }

    // --- companion spaces, persister and router
    virtual bool hasPersisterSpace() const { return false; }
    virtual bool hasRouterSpace() const { return false; }
    // Store (or, with null, clear) the companion space.
    virtual void setPersisterSpace(Core::Object* space) { (void)space; }
    virtual void setRouterSpace(Core::Object* space) { (void)space; }
    virtual Core::Ref<Core::Exception> suspendPersistence() { return nullptr; }
    virtual Core::Ref<Core::Exception> resumePersistence() { return nullptr; }
    // Hand the request map on to the companion actor, which answers with
    // the matching reply map at level 0 to the map's "handler".
    virtual Core::Ref<Core::Exception> setPersister(Core::Map* request);
    virtual Core::Ref<Core::Exception> clearPersister(Core::Map* request);
    virtual Core::Ref<Core::Exception> setRouter(Core::Map* request);
    virtual Core::Ref<Core::Exception> clearRouter(Core::Map* request);
    // Record the installed persister or router in the node manager, then
    // make this member a seeder of the companion space.
    virtual Core::Ref<Core::Exception> installPersister(Core::Object* persister) {
        (void)persister;
        return nullptr;
    }
    virtual Core::Ref<Core::Exception> installRouter(Core::Object* router) {
        (void)router;
        return nullptr;
    }

    // --- remote clients and listeners (node manager, listener manager)
    virtual Core::Ref<Core::Exception> sendToRemoteClients(Core::Map* map) {
        (void)map;
        return nullptr;
    }
    virtual void addRemoteClientNode(Core::Object* info) { (void)info; }
    virtual void updateRemoteClientInfo(Core::Object* info) { (void)info; }
    virtual Core::Ref<Core::Exception> removeRemoteClientNode(const Core::MemberId& id) {
        (void)id;
        return nullptr;
    }
    virtual Core::Ref<Core::Exception> attachListener(Core::Map* signal);
    virtual Core::Ref<Core::Exception> detachListener(Core::Map* signal);
    virtual Core::Ref<Core::Exception> detachAllListeners(Core::Map* signal);
    // Detaches every listener of the space; waits for those with a
    // definition.
    virtual void detachAll() {}
    virtual void addListenerSession(Core::Object* listenerDef) { (void)listenerDef; }
    virtual void removeListenerSession(Core::ResourceId* listenerId) { (void)listenerId; }
    // Runs the next slice of an update-all.
    virtual Core::Ref<Core::Exception> continueUpdates(Core::Object* updateHandler) {
        (void)updateHandler;
        return nullptr;
    }

    // --- state changes and recovery: what the actor reads and moves when
    // the space's state record changes or a recovery is asked for
    // The state manager's current record.
    virtual void setCurrentSpaceState(SpaceState* state) { (void)state; }
    virtual SpaceState* getCurrentSpaceState() const { return nullptr; }
    // Whether this member manages the space.
    virtual bool isLocalManager() const { return false; }
    // Sends a recovery request to the space's manager when that is another
    // member; nothing when no manager is known.
    virtual Core::Ref<Core::Exception> sendRecoverToManager(Core::Map* request) {
        (void)request;
        return nullptr;
    }
    // The node manager's view: accepted, synchronised, seeders it knows.
    virtual bool isViewAccepted() const { return true; }
    virtual bool isSynched() const { return false; }
    virtual uint64_t getSeederCount() const { return 0; }
    virtual void acceptView() {}
    virtual Core::Ref<Core::Exception> afterLoad() { return nullptr; }
    virtual Core::Ref<Core::Exception> updatePersisterView() { return nullptr; }
    // The entry manager: requests outstanding, loading and reset-pending flags.
    virtual uint64_t getOutstandingCount() const { return 0; }
    virtual void setLoading(bool on) { (void)on; }
    virtual void setResetPending(bool on) { (void)on; }
    virtual bool isResetPending() const { return false; }
    virtual void doReset() {}
    // Lets "loading tuple with bad instance number" be logged again.
    virtual void clearLoadWarning() {}
    // Requests waiting for the state: acknowledged, or retried.
    virtual void completeStateRequests() {}
    virtual void retryWaitingRequests() {}
    // The watch's time-out groups (0 space, 1 protocol, 2 lock).
    virtual void removeTimeouts(int32_t group) { (void)group; }
    virtual void migrateTimeouts(int32_t from, int32_t to) { (void)from, (void)to; }
    // The persister companion's in-use mark and re-initialisation.
    virtual void markPersisterInUse() {}
    virtual bool isPersisterInUse() const { return false; }
    virtual Core::Ref<Core::Exception> reInitPersister() { return nullptr; }
    // The state manager's moves.
    virtual Core::Ref<Core::Exception> setNumSeeders(uint32_t count) {
        (void)count;
        return nullptr;
    }
    virtual Core::Ref<Core::Exception> tryInitial() { return nullptr; }
    // Issues the recovery through "$space_state".
    virtual Core::Ref<Core::Exception> recoverNow(const Core::StringValue& space, int32_t policy, bool keepFiles,
                                                  int32_t quorum, uint32_t viewNum);
    // Arms the one-shot recovery timer that hands request back to the
    // actor at level 0 after delayMs; false leaves it to the actor's own
    // timer.
    virtual bool armRecoveryTimer(Core::Map* request, int32_t delayMs) {
        (void)request, (void)delayMs;
        return false;
    }
};

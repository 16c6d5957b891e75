#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/space/main/EntryStoreHost.h"
#include "common/space/main/PeerChangeHost.h"
#include "common/space/main/RequestHost.h"
#include "common/space/main/SpaceActorHost.h"
#include "common/space/main/SyncHost.h"
#include "common/space/main/ViewChangeStore.h"
#include "core/collection/Map.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"

class FullSpaceDef;
class Node;
class SpaceComponents;
class SpaceGroupEvent;

// The space as each of its components sees it: the one implementation of
// what the request and response processors, the request manager, the view
// change, the redistribution sync, the role changes and the entry store ask
// of their surroundings. It answers from the space's components: the node
// manager (nodes, views, peer states, connections), the entry manager
// (pending work, completion, the sync walk), the membership front (joins,
// leaves, role changes, accepted and synched views), the request and
// response processors, and the space's actor (posts). Owned by the
// components (their response host); it keeps them uncounted, so it must
// not outlive them. Every operation runs on the space's actor thread,
// except getModuleName.
class SpaceHost : public RequestHost,
                  public ViewChangeStore,
                  public SyncHost,
                  public PeerChangeHost,
                  public EntryStoreHost,
                  public SpaceActorHost {
public:
    // The actor's level for role-change requests handed back to it.
    static constexpr int32_t REHANDLE_PRIORITY = 0;
    // The level local answers are queued at: the actor's default.
    static constexpr int32_t DELIVERY_PRIORITY = 1;
    // The level the space's group events are delivered at.
    static constexpr int32_t GROUP_EVENT_PRIORITY = 0;

    explicit SpaceHost(SpaceComponents* components);
    ~SpaceHost() override;

    // The local member, known once the member has joined its metaspace;
    // before that ids are made for the local node's member, if any.
    void setLocalMember(MemberDescriptor* member);
    // The definition the entry store keeps entries under.
    void setFullSpaceDef(FullSpaceDef* def) override;
    // Set while the space recovers its data; a view is then accepted only
    // for a drop.
    void setRecovering(bool on) { m_isRecovering = on; }

    // The membership layer's event: to the node manager.
    Core::Ref<Core::Exception> processSpaceGroupEvent(SpaceGroupEvent* event) override;

    // The node of a member; null when it has none.
    Node* findNode(const Core::MemberId& member) const;

    // --- RequestOwner ---
    const Core::StringValue& getModuleName() const override { return m_moduleName; }
    // The watchdog's record of the space, once the space is watched.
    WatchedSpace* getWatchedSpace() const override;
    bool hasStateManager() const override;
    bool getSpaceState(int32_t& state) const override;
    Core::Ref<Core::Exception> postToActor(Core::Object* object, int32_t priority) override;
    bool hasNodeManager() const override;
    bool hasNode(const Core::MemberId& member) const override;

    // --- ResponseHost ---
    bool isRemoteClient() const override { return false; }
    Core::MemberId getLocalMemberId() const override;
    NodeKind getNodeKind(const Core::MemberId& member) const override;
    Core::Ref<Core::Exception> sendToMember(const Core::MemberId& member, const Core::StringValue& key,
                                            SpaceRsp* response) override;
    Core::Ref<Core::Exception> sendToRemoteClient(const Core::MemberId& member, const Core::StringValue& key,
                                                  SpaceRsp* response, bool relay, bool all) override;
    uint32_t getCurrentViewNum() const override;
    Core::TupleDef* getTupleDef() const override;
    bool hasRequestProcessor() const override;
    Core::Ref<Core::Exception> processSpaceReq(SpaceReq* request) override;
    Core::Ref<Core::Exception> sendNack(SpaceNack* nack) override;
    Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& id) override;
    void continueExpireScan() override;
    void handlePersistException(Core::Exception* error) override;
    void completeTriggerSync(SpaceReq* waiting, Core::ResourceId* requestId, Core::Tuple* key) override;
    bool isViewAccepted() const override;
    void acceptView() override;
    Core::Ref<Core::Exception> continueSync(int32_t batches, int32_t count) override;
    Core::Ref<Core::Exception> syncAnswered(Core::ResourceId* requestId) override;

    // --- RequestHost ---
    int32_t getPeerState(const Core::MemberId& member) const override;
    int32_t getLocalPeerState() const override;
    uint64_t getSeederCount() const override;
    uint32_t getAcceptedViewNum() const override;
    std::vector<Candidate> getSeeders(uint64_t digest) const override;
    Core::Ref<Core::Exception> sendObject(const Core::MemberId& member, NodeKind kind, const Core::StringValue& key,
                                          Core::Object* object) override;
    bool getConnectionMember(Core::Connection* connection, Core::MemberId& member) const override;
    bool servesClient(const Core::MemberId& proxy, const Core::MemberId& client) const override;
    Core::Ref<Core::Exception> deliverResponse(SpaceRsp* response) override;
    bool isResetPending() const override;
    void doReset() override;
    bool isKeyComplete(Core::Tuple* key) const override;
    void pendReqs(Core::Tuple* key, SpaceReqList* list) override;
    Core::Ref<Core::Exception> completeEntry(CompleteReq* completion) override;
    uint64_t getAwaitingCompletionCount() const override;
    void publishUpdate(SpaceUpdate* update, Route* route, bool offRoute) override;
    bool willPersist() const override;
    void addPendingUpdate(Core::Tuple* key, SpaceUpdate* update) override;

    // --- RequestHost: applied writes to the local listeners (SpaceHostListeners.cpp) ---
    void notifyLocal(SpaceUpdate* update, Entry* entry, Entry* oldEntry, uint32_t instance) override;
    void notifyTaken(TakeKind kind, Entry* taken, uint32_t instance) override;
    void notifyUnlock(Entry* entry) override;
    void notifySeedingChange(Entry* entry, int32_t previous) override;
    // --- RequestHost: invocations (SpaceHostInvoke.cpp) ---
    Space* getSpace() const override;
    Core::WorkerPool* getWorkerPool() const override;

    // --- RequestHost: requests over every seeder (SpaceHostSeeders.cpp) ---
    std::vector<Core::MemberId> getSeederMembers() const override;
    Core::IndexDef* getKeyIndexDef() const override;
    int32_t getMinReplicaCount() const override;
    uint32_t getSeederState() const override;
    Core::StringValue getLocalMemberName() const override;

    // --- ViewChangeStore ---
    bool hasRequestsInProgress() const override;
    bool isRecovering() const override { return m_isRecovering; }
    void retryOutstandingReqs() override;
    void retryDroppedReqs() override;
    Core::Ref<Core::Exception> completeViewSync() override;
    Core::Ref<Core::Exception> revisitLockedEntries() override;
    Core::Ref<Core::Exception> revisitTransactedEntries() override;

    // --- SyncHost ---
    Core::Ref<Core::Exception> nextSyncEntry(Core::Ref<Entry>& entry, Core::Ref<Core::Vector>& seeders) override;
    void resetSyncWalk() override;
    void cancelSyncWalk() override;
    Core::Ref<Core::Exception> processRequest(SpaceRequest* request) override;
    Core::Ref<Core::Exception> syncedView(uint32_t viewNum) override;
    bool isRecoveringSharedNothing() const override;
    Core::Lock* getSpaceLock() override { return m_lock.get(); }
    Core::Lock* getSpaceLock() const override { return m_lock.get(); }

    // --- PeerChangeHost ---
    Core::Ref<Core::Exception> joinSpace() override;
    Core::Ref<Core::Exception> leaveSpace() override;
    Core::Ref<Core::Exception> prepareSeeder() override;
    Core::Ref<Core::Exception> prepareLeech() override;
    Core::Ref<Core::Exception> acceptedView(uint32_t viewNum) override;
    Core::Ref<Core::Exception> rehandle(SpaceRequest* request) override;
    void clearEntries() override;
    Core::Ref<Core::Exception> sendViewNum() override;

    // --- EntryStoreHost ---
    FullSpaceDef* getFullSpaceDef() const override { return m_fullSpaceDef.get(); }
    EntryStoreStats* getStats() const override { return nullptr; }
    bool isViewSynched() const override;
    Core::Ref<Core::Exception> post(Core::Object* object, int priority) override;
    Core::Ref<Core::Exception> readEntry(Core::FileData* record, Core::Ref<Core::Tuple>& tuple) override;
    int64_t nowSeconds() const override;
    bool isGoneFromRoute(const Core::MemberId& member) const override;
    std::vector<Core::MemberId> getDroppedSeeders() const override;
    int32_t getSpaceState() const override;
    uint32_t getInstanceNum(uint64_t digest) const override;
    MemberDescriptor* getLocalMember() const override;
    Core::Ref<Core::Vector> getSyncSeeders(uint64_t digest) const override;
    // The view's own number, as getCurrentViewNum: entries placed under it
    // carry it.
    uint32_t getViewNum() const override { return getAcceptedViewNum(); }
    int32_t getMaxInstanceNum() const override;
    // Runs the object through the space's actor on the calling (actor) thread.
    Core::Ref<Core::Exception> process(Core::Object* object) override;

    // --- SpaceActorHost ---
    Core::Ref<Core::Exception> processSpaceRequest(SpaceRequest* request) override;
    void sendNack(SpaceReq* request, SpaceNack* nack) override;
    Core::Ref<Core::Exception> processRetryMsg(StoreRetryMsg* retry) override;
    Core::Ref<Core::Exception> processSpaceRsp(SpaceRsp* response) override;
    Core::Ref<Core::Exception> processSpaceUpdate(SpaceUpdate* update) override;
    bool isSystemSpace() const override;
    bool runsOnAnyThread() const override;
    Core::StringValue getMetaspaceName() const override;
    bool isSpaceMember(const Core::MemberId& member) const override { return hasNode(member); }
    Core::Ref<Core::Exception> scanForOutstandingReqs() override;
    Core::Ref<Core::Exception> scanForEviction() override;
    Core::Ref<Core::Exception> scanForExpiration(bool periodic) override;
    Core::Ref<Core::Exception> scanForPersist() override;
    Core::Ref<Core::Exception> scanForSNPersist() override;
    Core::Ref<Core::Exception> collectSpaceStats() override;
    Core::Ref<Core::Exception> clearConsistencyCheckMap() override;
    int32_t getPersistInterval() const override;
    Core::Ref<Core::Exception> commitTransaction(Core::ResourceId* transactionId) override;
    Core::Ref<Core::Exception> rollbackTransaction(Core::ResourceId* transactionId) override;
    Core::Ref<Core::Exception> addIndexToBuild(Core::IndexDef* def) override;
    void dropIndex(Core::IndexDef* def) override;
    Core::Ref<Core::Exception> buildIndexes() override;
    Core::Ref<Core::Exception> continueBuildIndexes() override;
    // Listener sessions and remote clients, from the space manager's maps.
    Core::Ref<Core::Exception> sendToRemoteClients(Core::Map* map) override;
    void addRemoteClientNode(Core::Object* info) override;
    void updateRemoteClientInfo(Core::Object* info) override;
    Core::Ref<Core::Exception> removeRemoteClientNode(const Core::MemberId& id) override;
    void addListenerSession(Core::Object* listenerDef) override;
    void removeListenerSession(Core::ResourceId* listenerId) override;

    // ---- Router and persister installation (SpaceHostCompanions.cpp) ----
    // The space's checks before the map goes on to the companion space:
    // routed or persisted, nothing attached yet (set) or something attached
    // (clear), the object of the right class; refusals change nothing.
    Core::Ref<Core::Exception> setRouter(Core::Map* request) override;
    Core::Ref<Core::Exception> clearRouter(Core::Map* request) override;
    Core::Ref<Core::Exception> setPersister(Core::Map* request) override;
    Core::Ref<Core::Exception> clearPersister(Core::Map* request) override;
    // Records the companion's acknowledged object in the node manager and
    // makes this member a seeder of the companion; when it cannot seed the
    // record is undone and the failure answered.
    Core::Ref<Core::Exception> installRouter(Core::Object* router) override;
    Core::Ref<Core::Exception> installPersister(Core::Object* persister) override;
    // The router companion handed to the space, through which its routed
    // writes (and the replication log's records) reach the router.
    RouterSpace* getRouterSpace() const override;

    // ---- State changes: what the actor reads and moves when the space's
    // state record changes (SpaceHostState.cpp) ----
    // Changes of every space group, for "$space_members" to record.
    Core::Ref<Core::Exception> processSpaceMemberEvent(SpaceMemberEvent* event) override;
    void setCurrentSpaceState(SpaceState* state) override;
    SpaceState* getCurrentSpaceState() const override;
    bool isLocalManager() const override;
    bool isSynched() const override;
    uint64_t getOutstandingCount() const override;
    // State requests are answered ready; requests that waited for the
    // space are sent anew.
    void completeStateRequests() override;
    void retryWaitingRequests() override;
    void removeTimeouts(int32_t group) override;
    void migrateTimeouts(int32_t from, int32_t to) override;
    Core::Ref<Core::Exception> setNumSeeders(uint32_t count) override;
    Core::Ref<Core::Exception> tryInitial() override;
    // ---- end of state changes block ----

    // ---- Recovery and loading: the node manager's load steps, the entry
    // store's flags, the persister companion and the issue of a recovery
    // through "$space_state" (SpaceHostRecovery.cpp) ----
    // To the space's manager when that is another member, addressed to
    // this space's actor there; nothing when no manager is known.
    Core::Ref<Core::Exception> sendRecoverToManager(Core::Map* request) override;
    Core::Ref<Core::Exception> afterLoad() override;
    Core::Ref<Core::Exception> updatePersisterView() override;
    // The loading flag is the one the node manager consults when it
    // accepts a view (isRecovering).
    void setLoading(bool on) override { m_isRecovering = on; }
    void setResetPending(bool on) override;
    void clearLoadWarning() override;
    bool hasPersisterSpace() const override;
    void markPersisterInUse() override;
    bool isPersisterInUse() const override;
    Core::Ref<Core::Exception> reInitPersister() override;
    Core::Ref<Core::Exception> suspendPersistence() override;
    Core::Ref<Core::Exception> resumePersistence() override;
    Core::Ref<Core::Exception> recoverNow(const Core::StringValue& space, int32_t policy, bool keepFiles,
                                          int32_t quorum, uint32_t viewNum) override;
    // The recovery timer stays the actor's own, which its stop cancels:
    // no timer here could outlive the actor it posts to.
    bool armRecoveryTimer(Core::Map* request, int32_t delayMs) override;
    // ---- end of recovery block ----

private:
    SpaceComponents* m_components;
    Core::StringValue m_moduleName;
    Core::StringValue m_spaceName;
    Core::Ref<FullSpaceDef> m_fullSpaceDef;
    Core::Ref<MemberDescriptor> m_localMember;
    // The lock the space's requests in flight share.
    Core::Ref<Core::Mutex> m_lock;
    bool m_isRecovering = false;
    // The last view this member reported accepted.
    bool m_hasReportedAccept = false;
    uint32_t m_reportedAcceptView = 0;
};

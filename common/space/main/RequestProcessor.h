#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <vector>

#include "common/space/main/RequestHost.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/message/SpaceReqVisitor.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/collection/Tuple.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"
#include "core/services/file/FileData.h"
#include "core/services/transport/base/Connection.h"

class ClearAllReq;
class ClearReq;
class AsyncResponse;
class CancelReq;
class CommitReq;
class CursorReq;
class EntryManager;
class GetEntriesReq;
class SiteDef;
class StoredEntry;
class SyncGetReq;
class QueryStatsSpace;
class CleanReq;
class Entry;
class LoadReq;
class RollbackReq;
class ForwardReq;
class PutUpdate;
class TakeUpdate;
class TriggerSyncReq;
class UpdateKeyReq;
class GetReq;
class LockReq;
class UpdateReq;
class OpResult;
class PutReq;
class Route;
class SyncReq;
class TakeReq;
class UnlockReq;
class UpdateAllReq;
class SpaceAck;
class SpaceNack;
class SpaceReq;
class SpaceRequest;
class SpaceRsp;
class StoreRetryMsg;
class InvokeReq;
class QueryStats;
class ResultSet;
class SpaceFilter;

// The member's side of one space's requests: every request message of the
// space that reaches this member is admitted here and handed to the handler
// of its class, on the space's actor thread. Also owns the ways a request
// leaves this member: along its route, to its owner or pivot, back to its
// requester. Handlers not yet written keep the visitor's "bad_req".
class RequestProcessor : public Core::Object, public SpaceReqVisitor {
public:
    // The back-pressure limit when "xq_max_buffer_size" is not set.
    static constexpr int64_t DEFAULT_MAX_BUFFER_SIZE = 52428800;
    // Below this many available bytes new work is refused.
    static constexpr int64_t LOW_MEMORY_BYTES = 104857600;
    // Position of a route entry found gone.
    static constexpr int32_t GONE = -1;

    RequestProcessor();
    ~RequestProcessor() override;

    // ---- State changes and recovery (the space host's hooks) ----
    // Lets the next load log a copy with a bad instance number once more.
    void clearLoadWarning() { m_badInstanceWarned = false; }
    bool isLoadWarned() const { return m_badInstanceWarned; }
    // ---- end of state changes and recovery ----

    // Takes the components (whose response host must also be a
    // RequestHost) and reads the back-pressure limit from the environment.
    Core::Ref<Core::Exception> initialize(SpaceComponents* components);

    // A missing key may be read back from the persister.
    bool isCache() const;
    // The member of the route's first entry when it has a node.
    bool getOwner(SpaceReq* request, Core::MemberId& owner) const;
    // The next live member after member on route; false when member is the
    // last live one (or not on the route). Gone members get position -1.
    bool getNext(Core::MemberId& next, int32_t& position, const Core::MemberId& member,
                 Route* route) const;
    bool isPivot(SpaceReq* request) const;

    virtual Core::Ref<Core::Exception> checkSpaceReq(SpaceReq* request);
    Core::Ref<Core::Exception> checkMemoryReject();

    // One message to one member: over its connection, or to this space's
    // own actor at priority 1 when the member is local.
    Core::Ref<Core::Exception> sendTo(const Core::MemberId& member, Core::Object* message);
    void sendToNext(bool& isLast, SpaceReq* request);
    void sendToOwner(bool& isLocal, SpaceReq* request);
    void sendToPivot(bool& isLocal, SpaceReq* completion);
    void sendNack(SpaceReq* request, SpaceNack* nack);
    void sendAck(SpaceReq* request, SpaceAck* ack);
    Core::Ref<Core::Exception> sendSpaceRsp(SpaceRsp* response, Core::Connection* connection);

    bool dropSpaceReqAsClient(SpaceReq* request);
    bool dropSpaceReqAsOwner(SpaceReq* request);

    // A request issued on this member: registered and processed.
    Core::Ref<Core::Exception> processSpaceRequest(SpaceRequest* request);
    // Every request, received, local or replayed: admitted and dispatched.
    Core::Ref<Core::Exception> processSpaceReq(SpaceReq* request);
    // Sends over connection, or processes here without one.
    Core::Ref<Core::Exception> sendSpaceReq(SpaceReq* request, Core::Connection* connection);
    // Replays the requests pended on a key that is free again.
    Core::Ref<Core::Exception> processRetryMsg(StoreRetryMsg* retry);
    // Stamps the current view and routes a request that has no route.
    virtual Core::Ref<Core::Exception> coherency(SpaceReq* request);

    // The requester's first steps for a keyed request: readiness, the drop
    // while no view is accepted, the route, the send to the owner. goOn is
    // true when this member is the owner and the handler carries on.
    Core::Ref<Core::Exception> routeFromRequester(SpaceReq* request, bool& goOn);

    // --- Whole-space reads: fan-out to the seeders, queries, cursors,
    // counts, map requests, generic requests and invocations.
    // One seeder's part of a request over all seeders: its message and the
    // record that waits for its answer here.
    struct FanOutChild {
        Core::Ref<SpaceReq> message;
        Core::Ref<SpaceRequest> request;
    };
    // Builds the child for one seeder under its new request id.
    using FanOutMaker = std::function<FanOutChild(const Core::MemberId& seeder, Core::ResourceId* requestId)>;
    // One child per seeder of the current view, in member order: each is
    // stamped with instance 0 and the current view, made a child of
    // parent's local request and registered with the request manager; a
    // remote one is sent to its member. parent's local request is then
    // acknowledged with collecting and the local seeder's child, if any, is
    // handed back in localChild for the caller to run in the same turn.
    // A child whose send fails is failed at once with the send error and the
    // fan-out stops with that error (the dispatch then fails the parent), so
    // that no parent waits for an answer that cannot come. A parent without
    // a local request is refused with "unexpected_message".
    Core::Ref<Core::Exception> fanOutToSeeders(SpaceReq* parent, const FanOutMaker& make, SpaceAck* collecting,
                                               Core::Ref<SpaceReq>& localChild);
    // The same over the given members only.
    Core::Ref<Core::Exception> fanOutTo(const std::vector<Core::MemberId>& members, SpaceReq* parent,
                                        const FanOutMaker& make, SpaceAck* collecting,
                                        Core::Ref<SpaceReq>& localChild);
    // Per-seeder shares of a query over seeders: the rows carrying their
    // tuple, and the limit (which the copies of replication make smaller).
    static int64_t seederPrefetch(int64_t prefetch, uint64_t seeders);
    static int64_t seederLimit(int64_t limit, uint64_t seeders, const SpaceDef* def);
    Core::Ref<Core::Exception> process(QueryReq* message) override;
    Core::Ref<Core::Exception> process(QueryAllReq* message) override;
    Core::Ref<Core::Exception> process(CursorAllReq* message) override;
    Core::Ref<Core::Exception> process(GetEntryCountReq* message) override;
    Core::Ref<Core::Exception> process(GetAllEntryCountReq* message) override;
    Core::Ref<Core::Exception> process(MapReq* message) override;
    Core::Ref<Core::Exception> process(InvokeKeyReq* message) override;
    Core::Ref<Core::Exception> process(GenericManyReq* message) override;
    Core::Ref<Core::Exception> process(GenericReq* message) override;
    Core::Ref<Core::Exception> process(InvokeMemberReq* message) override;
    // The first steps of every request over all seeders: at the requester
    // the readiness checks and the view stamp, at the owner the drop check.
    // goOn false when the request ends here.
    Core::Ref<Core::Exception> beginSeederReq(SpaceReq* request, bool& goOn);
    // The request's own compiled filter, or one compiled from text and
    // checked against the space.
    Core::Ref<Core::Exception> compileFilter(Core::Ref<SpaceFilter>& out, SpaceFilter* compiled,
                                             const Core::StringValue& text);
    // Runs one member's share of a query over the entry store.
    virtual Core::Ref<Core::Exception> queryStore(Core::Ref<ResultSet>& rows, Core::Ref<QueryStats>& stats,
                                                  QueryReq* request, SpaceFilter* filter);
    // Hands an invocation to the metaspace's worker pool with the local
    // space object; the key under which members reach that pool.
    Core::Ref<Core::Exception> queueInvocation(InvokeReq* request);
    Core::StringValue getWorkerPoolKey() const;

    // The replication chain. The first member acknowledges under
    // asynchronous replication or without copies; otherwise the pivot.
    bool isFirstMemberAck() const;
    void ackPut(SpaceReq* request, bool forgetOldValue, OpResult* result);
    void ackTake(TakeReq* request, OpResult* result);
    void ackLock(LockReq* request, OpResult* result);
    void ackUnlock(UnlockReq* request, OpResult* result);
    void ackSync(SyncReq* request);
    void ackGet(GetReq* request, OpResult* result);
    void ackClean(CleanReq* request, OpResult* result);
    void ackUpdate(UpdateReq* request, OpResult* result);
    void pivotClean(CleanReq* request, OpResult* result);
    void pivotPut(PutReq* request, OpResult* result);
    void pivotTake(TakeReq* request, OpResult* result);
    void pivotLock(LockReq* request, OpResult* result);
    void pivotUnlock(UnlockReq* request, OpResult* result);
    void pivotSync(SyncReq* request, OpResult* result);
    // Forward, answer and publish an applied put (persistence aside).
    Core::Ref<Core::Exception> afterRoute(PutReq* request, OpResult* result);
    Core::Ref<Core::Exception> afterRoute(TakeReq* request, OpResult* result);
    // A commit's chain: the pivot completes it; its listeners alone hear it.
    Core::Ref<Core::Exception> afterRoute(CommitReq* request, OpResult* result);
    Core::Ref<Core::Exception> process(CompleteReq* message) override;
    // A write whose asynchronous step failed: answered with an undoing
    // refusal, and undone along its route here unless the requester owes
    // the completion. text is the message of the frame added.
    Core::Ref<Core::Exception> undoOp(SpaceReq* request, Core::Exception* error,
                                      const Core::StringValue& text);

    // --- Writes by key: put, update, forward, what an applied write does
    // beyond the store (persister, site log, router), and misses read back
    // from the persister.
    Core::Ref<Core::Exception> process(PutReq* message) override;
    Core::Ref<Core::Exception> process(UpdateKeyReq* message) override;
    Core::Ref<Core::Exception> process(UpdateReq* message) override;
    Core::Ref<Core::Exception> process(ForwardReq* message) override;
    // A write of a routed space whose global log number has arrived.
    Core::Ref<Core::Exception> afterCount(PutReq* request, OpResult* result, int64_t logNumber);
    Core::Ref<Core::Exception> afterCount(TakeReq* request, OpResult* result, int64_t logNumber);
    // Whether a counted write goes to the replication log before its route:
    // a routed, untransacted write outside the system spaces, at its owner
    // under asynchronous replication or at the pivot under synchronous.
    bool logsCountedWrite(const SpaceReq* request, bool transacted, const OpResult* result) const;
    // The persist step of a request: transacted, loading and evicting
    // writes are persisted elsewhere or not at all.
    Core::Ref<Core::Exception> persistPutOp(PutReq* request, PutUpdate* update, OpResult* result);
    Core::Ref<Core::Exception> persistTakeOp(TakeReq* request, TakeUpdate* update, OpResult* result);
    // One applied write to the space's persistence; request may be null
    // except under shared-all asynchronous persistence.
    Core::Ref<Core::Exception> persistPutUpdate(PutUpdate* update, OpResult* result, SpaceReq* request);
    Core::Ref<Core::Exception> persistTakeUpdate(TakeUpdate* update, OpResult* result, SpaceReq* request);
    // Their common road: write is the persister's part, run only with a
    // persister; beginFirst marks the stored entry as being persisted
    // before a shared-nothing write. Errors carry the frame of operation.
    Core::Ref<Core::Exception> persistUpdate(SpaceUpdate* update, OpResult* result, SpaceReq* request,
                                             bool beginFirst, const char* operation,
                                             const std::function<Core::Ref<Core::Exception>(PersisterSpace*)>& write);
    // Fails a request after a synchronous persist failure.
    Core::Ref<Core::Exception> handlePersistException(Core::Exception* error, SpaceReq* request);
    Core::Ref<Core::Exception> logPut(PutReq* request, PutUpdate* update, OpResult* result);
    Core::Ref<Core::Exception> logTake(TakeReq* request, TakeUpdate* update, OpResult* result);
    Core::Ref<Core::Exception> routePut(PutUpdate* update, OpResult* result);
    Core::Ref<Core::Exception> routeTake(TakeUpdate* update, OpResult* result);
    Core::Ref<Core::Exception> routeTransactionLog(PutUpdate* update, OpResult* result);
    // Reads a missed key back, answers a get, puts the entry back along
    // the route and runs the waiting request again. The file forms serve a
    // shared-nothing store, the key form a shared-all one.
    Core::Ref<Core::Exception> handleMiss(SpaceReq* request, Core::FileData* record, Core::ResourceId* entryId);
    Core::Ref<Core::Exception> handleMiss(SpaceReq* request, Core::Tuple* key, uint64_t digest);
    Core::Ref<Core::Exception> handleMiss(SpaceReq* request, Core::FileData* record);
    // Before a write of a key not yet copied to its new holders: starts
    // the key's synchronisation, which carries the request (takenOver).
    virtual Core::Ref<Core::Exception> syncEntry(bool& takenOver, SpaceReq* request);
    Core::Ref<Core::Exception> process(TriggerSyncReq* message) override;

    Core::Ref<Core::Exception> process(GetSpaceStateReq* message) override;
    // Requests only a persister's or router's processor serves.
    Core::Ref<Core::Exception> process(PersistReq* message) override;
    Core::Ref<Core::Exception> process(ReadReq* message) override;
    Core::Ref<Core::Exception> process(RouteReq* message) override;
    using SpaceReqVisitor::process;

    // ---- Sync, load, commit, rollback and asynchronous results.
    Core::Ref<Core::Exception> process(SyncReq* message) override;
    Core::Ref<Core::Exception> process(LoadReq* message) override;
    Core::Ref<Core::Exception> process(PeerChangeReq* message) override;
    Core::Ref<Core::Exception> process(CommitReq* message) override;
    Core::Ref<Core::Exception> process(RollbackReq* message) override;
    // A load's share for one seeder: stores its copies, answers the counts
    // of owner copies loaded and failed.
    Core::Ref<Core::Exception> processChildLoadReq(LoadReq* request);
    // Stores one loaded copy as a put for loading and publishes it.
    Core::Ref<Core::Exception> loadEntry(SpaceReq* request, Entry* entry);
    // The key's entry, an evicted value read back; none when absent.
    Core::Ref<Core::Exception> readEntry(Core::Ref<Entry>& entry, Core::Tuple* key);
    // A write's answer from the global space, the log or the router.
    Core::Ref<Core::Exception> processAsyncResponse(AsyncResponse* response, OpResult* result);

    const Core::StringValue& getModuleName() const { return m_moduleName; }
    int64_t getMaxBufferSize() const { return m_maxBufferSize; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Forgets the process-wide host memory estimate, so the next memory
    // check forms it again (a restarted monitor; tests).
    static void forgetMemoryEstimate();

    // ---- Clear, clean and update-all: a clear or an update of every
    // matching entry runs on each seeder in slices (ClearHandler,
    // UpdateHandler); a clean follows an asynchronous persist along its key's
    // route.
    Core::Ref<Core::Exception> process(ClearAllReq* message) override;
    Core::Ref<Core::Exception> process(ClearReq* message) override;
    Core::Ref<Core::Exception> process(CleanReq* message) override;
    Core::Ref<Core::Exception> process(UpdateAllReq* message) override;
    // One seeder's share of an update-all: the first slice runs at once.
    Core::Ref<Core::Exception> processChildUpdateAllReq(UpdateAllReq* message);
    SpaceComponents* getComponents() const { return m_components.get(); }
    RequestHost* getRequestHost() const { return m_host; }

protected:
    RequestHost* host() const { return m_host; }
    SpaceDef* spaceDef() const;
    bool isSystemSpace() const;
    // A request that came over a connection is taken only from a node of
    // the space that may send it; false after answering "peer_not_initialized".
    bool checkSender(SpaceReq* request);
    // The requester has a node that is not being dropped.
    bool isRequesterLive(SpaceReq* request) const;
    // Sends ack to a live requester; with alreadyComplete the
    // "space_req_already_complete" refusal goes in its place.
    void answerRequester(SpaceReq* request, SpaceRsp* ack, bool alreadyComplete);
    // The pivot's own completion, run here at once.
    void completeHere(SpaceReq* request);
    // The pivot's frame: completes by itself when the requester is gone (or
    // always when selfComplete), else answers the requester.
    void pivotAnswer(SpaceReq* request, SpaceRsp* ack, bool applied, bool selfComplete);
    // Blocks the actor while the persister's backlog is above the limit.
    void waitForPersister();
    // The owner's read-back of a missed key before a write; done is true
    // when the request now waits for the entry (or for the key).
    Core::Ref<Core::Exception> readBackBeforeWrite(bool& done, SpaceReq* request, Core::Tuple* key);
    // An update turned into a put of newTuple under the update's id, routed
    // afresh from this member.
    Core::Ref<Core::Exception> putFromUpdate(SpaceReq* update, Core::Tuple* newTuple, Core::ResourceId* transactionId,
                                             Core::ResourceId* lockId, int64_t ttl, int64_t lockTtl);
    // The put's steps after its store step: update record, site log or
    // router, and the chain.
    Core::Ref<Core::Exception> routeAppliedPut(PutReq* request, OpResult* result);
    // The refill put of a miss, run as a request of this member.
    Core::Ref<Core::Exception> refill(SpaceReq* waiting, Core::Tuple* tuple, int64_t ttl, Core::ResourceId* entryId,
                                      bool fromFile);
    // A log or route hand-off that failed at once: the write is undone.
    Core::Ref<Core::Exception> failHandOff(SpaceReq* request, Core::Ref<Core::Exception> error);
    bool isTransactionLogSpace() const;
    // ---- Sync, load, commit, rollback and asynchronous results.
    // A commit's or rollback's steps up to its entry store's begin step;
    // goOn false when this member has nothing more to do.
    Core::Ref<Core::Exception> beginTransactionEnd(SpaceReq* request, OpResult* result, bool isCommit,
                                                   bool& goOn);
    // The entry store's steps of these handlers, on the space's entry
    // store; tests script them.
    virtual Core::Ref<Core::Exception> beginSync(OpResult* result, SyncReq* request);
    virtual Core::Ref<Core::Exception> beginCommit(OpResult* result, CommitReq* request);
    virtual Core::Ref<Core::Exception> beginRollback(OpResult* result, RollbackReq* request);
    virtual Core::Ref<Core::Exception> loadPut(OpResult* result, PutReq* request);
    // The key's update still waiting for the persister, or none.
    virtual SpaceUpdate* getPendingUpdate(Core::Tuple* key) const;
    // The view number of the space's state record, 0 without one.
    virtual uint32_t getStateViewNum() const;

    Core::Ref<SpaceComponents> m_components;
    RequestHost* m_host = nullptr;  // held through the components
    Core::StringValue m_moduleName;
    int64_t m_maxBufferSize = 0;
    uint64_t m_largeQueryLogTime = 0;
    int32_t m_largeQueryCount = 0;
    bool m_badInstanceWarned = false;

    // ---- Key requests and reads: get, take, lock, unlock and cancel at
    // the owner, and the reads a member serves itself (sync-get, local
    // entries, cursor pages) with the report of large and slow queries.
public:
    // A query returning more rows than this is reported.
    static constexpr unsigned long MAX_QUERY_SIZE = 500000;
    // A query running this long is reported, at most once per interval.
    static constexpr uint64_t LONG_QUERY_MS = 5000;
    static constexpr uint64_t LONG_QUERY_LOG_INTERVAL_MS = 300000;

    Core::Ref<Core::Exception> process(GetReq* message) override;
    Core::Ref<Core::Exception> process(TakeReq* message) override;
    Core::Ref<Core::Exception> process(LockReq* message) override;
    Core::Ref<Core::Exception> process(UnlockReq* message) override;
    Core::Ref<Core::Exception> process(CancelReq* message) override;
    Core::Ref<Core::Exception> process(SyncGetReq* message) override;
    Core::Ref<Core::Exception> process(GetEntriesReq* message) override;
    Core::Ref<Core::Exception> process(CursorReq* message) override;
    // Stamps the current view; a get without a route goes to the key's
    // owner alone.
    virtual Core::Ref<Core::Exception> coherency(GetReq* request);
    // Reports a result above MAX_QUERY_SIZE rows, and a query that ran
    // LONG_QUERY_MS or more (counting those not reported in between).
    // startTime is in the milliseconds of currentTimeMillis.
    void logLargeQuery(Core::Connection* connection, const Core::StringValue& filter,
                       unsigned long matchCount, unsigned long startTime);
    // The milliseconds of the query-time clock.
    virtual int64_t currentTimeMillis() const;

protected:
    EntryManager* entryStore() const;
    QueryStatsSpace* queryStatsSpace() const;
    // Lower than the current view, by less than half the number space; an
    // unset number is never stale.
    bool isStaleView(uint32_t viewNum) const;
    // The cache's read-back of a key that missed, by persistence type.
    Core::Ref<Core::Exception> readBackByType(SpaceReq* request, StoredEntry* stored);
    // The local site's definition when the site is routed, else null.
    SiteDef* routedLocalSite() const;
    // A take's hand-off to other sites, then its continuation.
    Core::Ref<Core::Exception> continueTake(TakeReq* request, OpResult* result);
    // An unlock's update to listening members, remote clients and listeners.
    void publishUnlock(UnlockReq* request, OpResult* result, bool isLast);

    // ---- Steps shared by the keyed requests (take, lock, unlock, put,
    // updates) on their way along the chain.
    // The requester routes a keyed request on; goOn: this member is its
    // owner, or not its requester, and the handler carries on.
    Core::Ref<Core::Exception> enterAsRequester(bool& goOn, SpaceReq* request);
    // The owner drops a request of a passed view or unknown requester and
    // lets a sync of the entry take it over; goOn: neither happened.
    Core::Ref<Core::Exception> enterAsOwner(bool& goOn, SpaceReq* request);
    // Both, for a request the owner takes as it comes; isOwner: this member
    // is the request's owner.
    Core::Ref<Core::Exception> enterChain(bool& goOn, bool& isOwner, SpaceReq* request);
    // A store's refusal of a lock or unlock on a member of the chain: a copy
    // logs the inconsistency and goes on (goOn); the owner leaves a key in
    // transition to its replay, answers the refusals listed with a nack, and
    // fails on any other.
    Core::Ref<Core::Exception> handleRefusal(bool& goOn, SpaceReq* request, bool isOwner, Core::Exception* err,
                                             std::initializer_list<Core::StringValue> answered);
    // A write that failed after it was applied: the refusal goes to its
    // requester when live and, unless the requester owes the completion
    // (synchronous copies), the write is completed here with it, which
    // undoes it along the route.
    Core::Ref<Core::Exception> refuseAppliedWrite(SpaceReq* request, SpaceNack* nack);
    // What an applied put or take does before it goes on: the backup copy
    // of backupTuple, then a synchronous persist, shared-all by the pivot
    // (when sharedAllPersists) and shared-nothing on every member. persists:
    // the write is applied and this member persists; failed: a failed
    // shared-all persist has failed the write instead.
    Core::Ref<Core::Exception> persistBeforeNext(bool& persists, bool& failed, SpaceReq* request, OpResult* result,
                                                 Core::Tuple* backupTuple, bool sharedAllPersists,
                                                 const std::function<Core::Ref<Core::Exception>()>& persist);
};

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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
class Semaphore;
class ObjectHandler;
class ResultList;
class StringList;
class Tuple;
class TupleList;
class MemberIdList;
}  // namespace Core

class AdminRequest;
class CursorAck;
class CursorNodeState;
class CursorNodeStateMap;
class InvocationResult;
class QueryAck;
class QueryAckList;
class SpaceFilter;
class BatchRequest;
class Context;
class Entry;
class EntryIdList;
class EntryList;
class GetOptions;
class GetOptionsList;
class GetReq;
class LockReq;
class Operation;
class PutOptions;
class PutOptionsList;
class PutReq;
class SpaceReq;
class SpaceRequest;
class SpaceRsp;
class TakeOptions;
class TakeReq;
class UnlockReq;
class ClientStats;
class Listener;
class ListenerDef;
class EntryManager;
class Gmp;
class MemberDescriptor;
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
class Persister;
class PersisterSpace;
class ResourceIdFactory;
class Router;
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
    // A remote client's space: named and defined like initialize, with the
    // given actor (initialised by the caller afterwards with the components
    // and its dispatcher), the member descriptor the proxy handed the
    // client as its local member, and no entry store, view or timers: the
    // actor sends the space's requests through the proxies.
    Core::Ref<Core::Exception> initRemote(const Core::StringValue& name, Metaspace* metaspace, FullSpaceDef* def,
                                          SpaceActor* actor, MemberDescriptor* descriptor, Core::Map* config);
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
    // ---- Recovery (SpaceRecovery.cpp) ----
    // Hands a "space.recover_space" request with these options to the
    // space's actor at level 0 and returns without waiting; the actor
    // forwards it to the space's manager or waits there for the view to
    // settle. Any thread.
    Core::Ref<Core::Exception> handleRecover(const Core::StringValue& spaceName, int policy, bool keepFiles,
                                             int quorum);
    // ---- Joining the system spaces (SpaceSystemRecords.cpp) ----
    // Ties a joined space to the statistics and state system spaces: its
    // record in "$space_stats" is made and kept, and its state tries its
    // initial value (a failure there is only logged). "not_space_member"
    // before the metaspace has its local member.
    virtual Core::Ref<Core::Exception> initializeSystemSpaces();
    // Invokes the named member invocable on each listed member; results by
    // member. Until member invocation exists only an empty list succeeds.
    virtual Core::Ref<Core::Exception> invokeMembers(Core::Ref<Core::Map>& results,
                                                     const Core::StringValue& invocable,
                                                     Core::MemberIdList* members, Core::Map* context,
                                                     int64_t timeoutMs);
    // The member invocation that resets a member's statistics of a space.
    static const char* const SPACE_STATS_INVOCABLE_RESET;

    // ---- Invocation (SpaceInvoke.cpp) ----
    // The invocable runs on the key's owner, on one member, or on each
    // listed member. A refusal or failure of the invocation is a success
    // whose result carries the error; only a request that cannot be made or
    // handed to the actor fails the call. timeoutMs -1 never times out.
    virtual Core::Ref<Core::Exception> invoke(Core::Ref<InvocationResult>& result, Core::Tuple* key,
                                              Core::Map* context, const Core::StringValue& invocable,
                                              int64_t timeoutMs);
    virtual Core::Ref<Core::Exception> invokeMember(Core::Ref<InvocationResult>& result,
                                                    const Core::MemberId& member, Core::Map* context,
                                                    const Core::StringValue& invocable, int64_t timeoutMs);
    // One result per listed member, in list order, each naming the member
    // it was meant for, refused and unanswered members included.
    virtual Core::Ref<Core::Exception> invokeMembers(Core::Ref<Core::ResultList>& results,
                                                     Core::MemberIdList* members, Core::Map* context,
                                                     const Core::StringValue& invocable, int64_t timeoutMs);
    // The handler receives an AsyncResponse with the finished request (the
    // batch for the list form; an empty list is answered at once).
    virtual Core::Ref<Core::Exception> invokeAsync(Core::ObjectHandler* handler, Core::Map* closure,
                                                   Core::Tuple* key, Core::Map* context,
                                                   const Core::StringValue& invocable, int64_t timeoutMs);
    virtual Core::Ref<Core::Exception> invokeMemberAsync(Core::ObjectHandler* handler, Core::Map* closure,
                                                         const Core::MemberId& member, Core::Map* context,
                                                         const Core::StringValue& invocable, int64_t timeoutMs);
    virtual Core::Ref<Core::Exception> invokeMembersAsync(Core::ObjectHandler* handler, Core::Map* closure,
                                                          Core::MemberIdList* members, Core::Map* context,
                                                          const Core::StringValue& invocable, int64_t timeoutMs);
    // The results of a finished batch of member invocations, as the list
    // form gives them.
    static Core::Ref<Core::ResultList> invocationResults(BatchRequest* batch, const Core::StringValue& logModule);

    // ---- Update and clear by filter (SpaceBulk.cpp) ----
    // The statement's assignments on every entry its condition matches;
    // result: member id text to the count that member changed. A statement
    // that does not parse or check sends nothing and leaves result alone.
    Core::Ref<Core::Exception> update(Core::Ref<Core::Map>& result, const Core::StringValue& statement, bool inPlace);
    // The same, summed; 0 after any failure.
    Core::Ref<Core::Exception> update(uint64_t& count, const Core::StringValue& statement, bool inPlace);
    // Takes every entry the filter matches (an empty filter: all).
    Core::Ref<Core::Exception> clear(Core::Ref<Core::Map>& result, const Core::StringValue& filter);
    Core::Ref<Core::Exception> clear(uint64_t& count, const Core::StringValue& filter);

    // ---- Sizes, extremes and plans (SpaceSummaries.cpp) ----
    // Every seeder's answer to one generic call, by member id text; a space
    // without seeders answers an empty map.
    virtual Core::Ref<Core::Exception> getEntryHandlesCount(Core::Ref<Core::Map>& counts, unsigned int instanceNum,
                                                            const Core::StringValue& filter);
    // The seeders' counts summed; what was summed before a failure stays.
    Core::Ref<Core::Exception> getEntryHandlesCount(unsigned long& count, unsigned int instanceNum,
                                                    const Core::StringValue& filter);
    // The space's size as the members last published it in "$space_stats"
    // (the owners' counts summed); instanceNum is not read.
    Core::Ref<Core::Exception> getEntryHandlesCount(unsigned long& count, unsigned int instanceNum);
    virtual Core::Ref<Core::Exception> getMax(Core::Ref<Core::Map>& results, const Core::StringValue& field);
    // The largest over the seeders that hold a value; unchanged on failure.
    Core::Ref<Core::Exception> getMax(Core::Value& maximum, const Core::StringValue& field);
    virtual Core::Ref<Core::Exception> getMin(Core::Ref<Core::Map>& results, const Core::StringValue& field);
    Core::Ref<Core::Exception> getMin(Core::Value& minimum, const Core::StringValue& field);
    virtual Core::Ref<Core::Exception> explainQuery(Core::Ref<Core::Map>& answers, const Core::StringValue& filter);
    // Member name to plan; a later seeder of the same name wins.
    virtual Core::Ref<Core::Exception> getExplainQueryMap(Core::Ref<Core::Map>& plans, const Core::StringValue& filter);
    // One line per seeder, in member id text order.
    virtual Core::Ref<Core::Exception> explainQuery(Core::StringValue& text, const Core::StringValue& filter);

    // ---- Queries (SpaceQueries.cpp) ----
    // Every seeder's answer; partial tells that some may be missing. A
    // space without seeders answers an empty list.
    virtual Core::Ref<Core::Exception> query(Core::Ref<QueryAckList>& answers, bool& partial,
                                             Core::ResourceId* transactionId, int64_t prefetch, int64_t limit,
                                             uint32_t instanceNum, SpaceFilter* filter, bool forReady);
    virtual Core::Ref<Core::Exception> query(Core::Ref<QueryAckList>& answers, bool& partial,
                                             Core::ResourceId* transactionId, int64_t prefetch, int64_t limit,
                                             uint32_t instanceNum, const Core::StringValue& filter, bool forReady);
    // This member's entries only; lives of the default space time-out
    // whatever the definition's query time-out.
    virtual Core::Ref<Core::Exception> queryLocal(Core::Ref<QueryAck>& answer, Core::ResourceId* transactionId,
                                                  int64_t prefetch, int64_t limit, uint32_t instanceNum,
                                                  SpaceFilter* filter, bool forReady);
    virtual Core::Ref<Core::Exception> queryLocal(Core::Ref<QueryAck>& answer, Core::ResourceId* transactionId,
                                                  int64_t prefetch, int64_t limit, uint32_t instanceNum,
                                                  const Core::StringValue& filter, bool forReady);


    // ---- Listeners (SpaceListeners.cpp) ----
    // Each hands a map naming the signal to the space's actor at level 2,
    // where the space's listener bookkeeping lives, and returns once it is
    // queued; a stopped actor's refusal comes back with this call's frame.
    // A listener carrying a definition gets a new listener id and this
    // space's name first; when no id can be made nothing is posted.
    virtual Core::Ref<Core::Exception> attachListener(Listener* listener);
    // signal (may be null) is given once the listener has detached, or at
    // once when it is not attached here.
    virtual Core::Ref<Core::Exception> detachListener(Listener* listener, Core::Semaphore* signal);
    // Waits until every local listener of the space has been detached;
    // returns at once with the refusal when the actor takes nothing more.
    // Never call it on the space's own actor thread.
    virtual Core::Ref<Core::Exception> detachAllListeners();
    // A listener held elsewhere in the metaspace, for the space's nodes.
    Core::Ref<Core::Exception> addListenerDef(ListenerDef* def);
    Core::Ref<Core::Exception> removeListenerDef(Core::ResourceId* listenerId);

    // ---- Cursor pages, local entries and tuple size (SpaceCursors.cpp) ----
    // The next page of a sorted cursor from every seeder (entryScope 0) or
    // from this member alone (1), each from its own position in positions:
    // pages maps member id text to a CursorAck whose tuples read with the
    // space's tuple definition. The wait's own error is returned too.
    Core::Ref<Core::Exception> cursorGet(Core::Ref<Core::Map>& pages, CursorNodeStateMap* positions,
                                         SpaceFilter* filter, Core::ResourceId* transactionId, int64_t count,
                                         int32_t entryScope);
    // The page after position's last tuple from position's member; page is
    // cleared unless the answer is a page.
    Core::Ref<Core::Exception> cursorGet(Core::Ref<CursorAck>& page, CursorNodeState* position,
                                         SpaceFilter* filter, Core::ResourceId* transactionId, int64_t count);
    // This member's matching entries put into target (a collection gets
    // each entry, a map each entry as a key), handed back in result. Never
    // times out.
    virtual Core::Ref<Core::Exception> getLocalEntries(Core::Ref<Core::Object>& result, Core::Object* target,
                                                       unsigned int instanceNum, const Core::StringValue& filter);
    // "size" (bytes) and "count" of this member's tuples of the space; asks
    // no other member and never times out.
    Core::Ref<Core::Exception> getTupleSize(Core::Ref<Core::Map>& sizes);


    // ---- Keyed operations ----
    // Every blocking form waits for the space's actor and fails at once with
    // "bad_state" when called on that actor's own thread. Errors carry a
    // frame of the operation's name; a refusal by the owner comes back as a
    // copy of its error. Batch forms append exactly one item per input, in
    // input order: the operation's tuple (or none), or the item's error.

    // Put: old receives the replaced tuple or none.
    Core::Ref<Core::Exception> put(Core::Ref<Core::Tuple>& old, Core::Tuple* tuple,
                                   Core::ResourceId* transactionId, PutOptions& options);
    Core::Ref<Core::Exception> putAsync(Core::ObjectHandler* handler, Core::Object* closure, Core::Tuple* tuple,
                                        Core::ResourceId* transactionId, PutOptions& options);
    // Sent to that member whether or not it owns the key.
    Core::Ref<Core::Exception> put(Core::Ref<Core::Tuple>& old, const Core::MemberId& member, Core::Tuple* tuple,
                                   int64_t ttl, int64_t lockWait);
    virtual Core::Ref<Core::Exception> put(Core::Ref<Core::Tuple>& old, PutReq* request, Context* context,
                                           int64_t lockWait);
    virtual Core::Ref<Core::Exception> putAsync(Core::ObjectHandler* handler, Core::Object* closure,
                                                PutReq* request, int64_t lockWait);
    // Entries to load; an empty list sends nothing.
    Core::Ref<Core::Exception> loadAsync(Core::ObjectHandler* handler, EntryList* entries, uint32_t unused);
    virtual Core::Ref<Core::Exception> backupPut(Core::Tuple* tuple);
    virtual Core::Ref<Core::Exception> backupTake(Core::Tuple* tuple);
    Core::Ref<Core::Exception> putAll(Core::ResultList* results, Core::TupleList* tuples,
                                      Core::ResourceId* transactionId, PutOptions& options);
    // Options by position; no log number travels.
    Core::Ref<Core::Exception> putAll(Core::ResultList* results, Core::TupleList* tuples,
                                      Core::ResourceId* transactionId, PutOptionsList* options);
    virtual Core::Ref<Core::Exception> putAll(Core::ResultList* results, BatchRequest* batch, Context* context);
    // A put that never replaces a stored entry, for the data-store loader.
    Core::Ref<Core::Exception> recoverAsync(Core::ObjectHandler* handler, Core::Object* closure, Core::Tuple* tuple,
                                            Core::ResourceId* transactionId, PutOptions& options);

    // Get.
    Core::Ref<Core::Exception> get(Core::Ref<Entry>& entry, Core::Tuple* key, Core::ResourceId* transactionId,
                                   GetOptions& options, bool returnNullEntry);
    Core::Ref<Core::Exception> get(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key,
                                   Core::ResourceId* transactionId, GetOptions& options);
    Core::Ref<Core::Exception> get(Core::Ref<Entry>& entry, Core::Tuple* key, Core::ResourceId* entryId,
                                   Core::ResourceId* transactionId, GetOptions& options);
    Core::Ref<Core::Exception> get(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key, Core::ResourceId* entryId,
                                   Core::ResourceId* transactionId, GetOptions& options);
    Core::Ref<Core::Exception> get(Core::Ref<Entry>& entry, const Core::MemberId& member, Core::Tuple* key,
                                   GetOptions& options);
    Core::Ref<Core::Exception> get(Core::Ref<Core::Tuple>& tuple, const Core::MemberId& member,
                                   Core::Tuple* key, GetOptions& options);
    Core::Ref<Core::Exception> get(Core::Ref<Entry>& entry, const Core::MemberId& member, Core::Tuple* key,
                                   Core::ResourceId* entryId, GetOptions& options);
    Core::Ref<Core::Exception> get(Core::Ref<Core::Tuple>& tuple, const Core::MemberId& member,
                                   Core::Tuple* key, Core::ResourceId* entryId, GetOptions& options);
    Core::Ref<Core::Exception> get(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key,
                                   Core::ResourceId* transactionId);
    Core::Ref<Core::Exception> get(Core::Ref<Core::Tuple>& tuple, const Core::MemberId& member, Core::Tuple* key);
    Core::Ref<Core::Exception> getAsync(Core::ObjectHandler* handler, Core::Object* closure, Core::Tuple* key,
                                        Core::ResourceId* transactionId, GetOptions& options);
    // Waits lives ticks of 50 ms at most, not the definition's time-outs.
    virtual Core::Ref<Core::Exception> getWait(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key, uint32_t lives);
    virtual Core::Ref<Core::Exception> get(Core::Ref<Entry>& entry, GetReq* request);
    virtual Core::Ref<Core::Exception> get(Core::Ref<Core::Tuple>& tuple, GetReq* request);
    virtual Core::Ref<Core::Exception> getAsync(Core::ObjectHandler* handler, Core::Object* closure,
                                                GetReq* request);
    Core::Ref<Core::Exception> getAll(Core::ResultList* results, Core::TupleList* keys,
                                      Core::ResourceId* transactionId, GetOptions& options);
    Core::Ref<Core::Exception> getAll(Core::ResultList* results, Core::TupleList* keys,
                                      Core::ResourceId* transactionId, GetOptionsList* options);
    Core::Ref<Core::Exception> getAll(Core::ResultList* results, Core::TupleList* keys, EntryIdList* entryIds,
                                      Core::ResourceId* transactionId, bool loadOnMiss, Core::StringList* fields);
    Core::Ref<Core::Exception> getAll(Core::ResultList* results, Core::MemberIdList* members,
                                      Core::TupleList* keys, EntryIdList* entryIds,
                                      Core::ResourceId* transactionId, Core::StringList* fields);
    virtual Core::Ref<Core::Exception> getAll(Core::ResultList* results, BatchRequest* batch);

    // Take: tuple receives the removed value, none with forget.
    Core::Ref<Core::Exception> take(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key,
                                    Core::ResourceId* transactionId, TakeOptions& options);
    // On behalf of another thread: its lock id and transaction context.
    Core::Ref<Core::Exception> take(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key, Core::ResourceId* entryId,
                                    Core::ResourceId* transactionId, TakeOptions& options,
                                    uint64_t lockThreadId, uint64_t contextThreadId);
    Core::Ref<Core::Exception> take(Core::Ref<Core::Tuple>& tuple, const Core::MemberId& member,
                                    Core::Tuple* key, Core::ResourceId* entryId, int64_t lockWait);
    Core::Ref<Core::Exception> take(Core::Ref<Core::Tuple>& tuple, const Core::MemberId& member,
                                    Core::Tuple* key, int64_t lockWait);
    Core::Ref<Core::Exception> takeAsync(Core::ObjectHandler* handler, Core::Object* closure, Core::Tuple* key,
                                         Core::ResourceId* transactionId, TakeOptions& options);
    Core::Ref<Core::Exception> takeAll(Core::ResultList* results, Core::TupleList* keys,
                                       Core::ResourceId* transactionId, TakeOptions& options);
    virtual Core::Ref<Core::Exception> take(Core::Ref<Core::Tuple>& tuple, TakeReq* request, Context* context,
                                            int64_t lockWait);
    virtual Core::Ref<Core::Exception> takeAsync(Core::ObjectHandler* handler, Core::Object* closure,
                                                 TakeReq* request, int64_t lockWait);
    virtual Core::Ref<Core::Exception> takeAll(Core::ResultList* results, BatchRequest* batch, Context* context);

    // Lock and unlock. A lock id is made afresh from the lock scope on every
    // call, so an unlock matches the lock made in the same scope.
    Core::Ref<Core::Exception> lock(Core::Ref<Core::Tuple>& result, Core::Tuple* tuple,
                                    Core::ResourceId* transactionId, bool forget, int64_t lockWait,
                                    const Core::StringValue& filter, const Core::StringValue& debugInfo);
    Core::Ref<Core::Exception> lock(Core::Ref<Core::Tuple>& result, Core::Tuple* tuple, Core::ResourceId* entryId,
                                    Core::ResourceId* transactionId, bool forget, int64_t lockWait,
                                    uint64_t threadId);
    Core::Ref<Core::Exception> lockAsync(Core::ObjectHandler* handler, Core::Object* closure, Core::Tuple* tuple,
                                         Core::ResourceId* transactionId, bool forget, int64_t lockWait,
                                         const Core::StringValue& filter, const Core::StringValue& debugInfo);
    Core::Ref<Core::Exception> lockAll(Core::ResultList* results, Core::TupleList* tuples,
                                       Core::ResourceId* transactionId, bool forget, int64_t lockWait,
                                       const Core::StringValue& filter);
    virtual Core::Ref<Core::Exception> lock(Core::Ref<Core::Tuple>& result, LockReq* request, int64_t lockWait);
    virtual Core::Ref<Core::Exception> lockAsync(Core::ObjectHandler* handler, Core::Object* closure,
                                                 LockReq* request, int64_t lockWait);
    virtual Core::Ref<Core::Exception> lockAll(Core::ResultList* results, BatchRequest* batch);
    Core::Ref<Core::Exception> unlock(Core::Ref<Core::Tuple>& result, Core::Tuple* tuple,
                                      Core::ResourceId* transactionId, int64_t lockWait);
    Core::Ref<Core::Exception> unlock(Core::Ref<Core::Tuple>& result, Core::Tuple* tuple,
                                      Core::ResourceId* entryId, Core::ResourceId* transactionId,
                                      int64_t lockWait);
    Core::Ref<Core::Exception> unlockAsync(Core::ObjectHandler* handler, Core::Object* closure,
                                           Core::Tuple* tuple, Core::ResourceId* transactionId, int64_t lockWait);
    Core::Ref<Core::Exception> unlockAll(Core::ResultList* results, Core::TupleList* tuples,
                                         Core::ResourceId* transactionId, int64_t lockWait);
    virtual Core::Ref<Core::Exception> unlock(Core::Ref<Core::Tuple>& result, UnlockReq* request);
    virtual Core::Ref<Core::Exception> unlockAsync(Core::ObjectHandler* handler, Core::Object* closure,
                                                   UnlockReq* request);
    virtual Core::Ref<Core::Exception> unlockAll(Core::ResultList* results, BatchRequest* batch);

    // Compare-and-put: written only while the stored tuple equals oldTuple
    // (none: while nothing is stored); the refusal carries the stored tuple.
    Core::Ref<Core::Exception> compareAndPut(Core::Tuple* oldTuple, Core::Tuple* newTuple,
                                             Core::ResourceId* transactionId, PutOptions& options);
    Core::Ref<Core::Exception> compareAndPutAsync(Core::ObjectHandler* handler, Core::Object* closure,
                                                  Core::Tuple* oldTuple, Core::Tuple* newTuple,
                                                  Core::ResourceId* transactionId, PutOptions& options);
    Core::Ref<Core::Exception> compareAndPutAll(Core::ResultList* results, Core::TupleList* oldTuples,
                                                Core::TupleList* newTuples, Core::ResourceId* transactionId,
                                                PutOptions& options);
    Core::Ref<Core::Exception> compareAndPutAll(Core::ResultList* results, Core::TupleList* oldTuples,
                                                Core::TupleList* newTuples, Core::ResourceId* transactionId,
                                                PutOptionsList* options);
    // Compare-and-take: removed only while the stored tuple equals oldTuple.
    Core::Ref<Core::Exception> compareAndTake(Core::Tuple* oldTuple, Core::ResourceId* transactionId,
                                              TakeOptions& options);
    Core::Ref<Core::Exception> compareAndTakeAsync(Core::ObjectHandler* handler, Core::Object* closure,
                                                   Core::Tuple* oldTuple, Core::ResourceId* transactionId,
                                                   TakeOptions& options);
    Core::Ref<Core::Exception> compareAndTakeAll(Core::ResultList* results, Core::TupleList* oldTuples,
                                                 Core::ResourceId* transactionId, TakeOptions& options);

    // Update of one entry by an operation: result is the tuple after it.
    Core::Ref<Core::Exception> update(Core::Ref<Core::Tuple>& result, Core::Tuple* key, Operation* operation,
                                      Core::ResourceId* transactionId, PutOptions& options);
    Core::Ref<Core::Exception> updateAsync(Core::ObjectHandler* handler, Core::Object* closure, Core::Tuple* key,
                                           Operation* operation, Core::ResourceId* transactionId,
                                           PutOptions& options);
    // Update by a field map, each string value an expression of the filter
    // language: result is the tuple before it.
    Core::Ref<Core::Exception> update(Core::Ref<Core::Tuple>& result, Core::Tuple* key, Core::Map* fields,
                                      Core::ResourceId* transactionId, PutOptions& options);
    Core::Ref<Core::Exception> updateAsync(Core::ObjectHandler* handler, Core::Object* closure, Core::Tuple* key,
                                           Core::Map* fields, Core::ResourceId* transactionId,
                                           PutOptions& options);
    // The field-map update's request, built and validated, not sent;
    // handler null gives the blocking form.
    virtual Core::Ref<Core::Exception> getUpdateKeyRequest(Core::Ref<SpaceRequest>& request, Core::Tuple* key,
                                                           Core::Map* fields, Core::ResourceId* transactionId,
                                                           PutOptions& options,
                                                           Core::ObjectHandler* handler = nullptr,
                                                           Core::Object* closure = nullptr);

    // ---- Router and persister attachment (SpaceCompanions.cpp) ----
    // Each blocks until the space's actor and the companion's actor have
    // carried out the exchange, under the space mutex, and answers its
    // outcome: "peer_invalid" when the manager no longer holds this very
    // space (nothing is sent), a refusal of the actors copied, "no_rsp"
    // for an answer without a response. Never on either actor's thread.
    virtual Core::Ref<Core::Exception> setRouter(Router* router);
    virtual Core::Ref<Core::Exception> clearRouter(Router* router);
    virtual Core::Ref<Core::Exception> setPersister(Persister* persister);
    virtual Core::Ref<Core::Exception> clearPersister(Persister* persister);

    // ---- Role changes of the local member, one at a time per space ----
    // Join as a leech: only the space registered under its name may join.
    virtual Core::Ref<Core::Exception> join();
    // Seeder; waits for the outcome only for system and companion spaces.
    virtual Core::Ref<Core::Exception> toSeeder();
    virtual Core::Ref<Core::Exception> toLeech();
    virtual Core::Ref<Core::Exception> forceToLeech();
    virtual Core::Ref<Core::Exception> leave();
    virtual Core::Ref<Core::Exception> forceLeave();
    // The configuration a file persister of this space is given: the keys
    // it reads, never the member's whole configuration.
    Core::Ref<Core::Map> getFilePersisterConfig();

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

    // ---- The request road of the keyed operations ----
    // "bad_state" when a blocking form runs on the space's own actor thread.
    // Sends params as one generic call to every seeder; answers: the
    // gathered tree map, null unless the call succeeds.
    Core::Ref<Core::Exception> gatherGeneric(Core::Ref<Core::Map>& answers, Core::Map* params, bool forReady,
                                             const char* operation);
    Core::Ref<Core::Exception> checkNotOnActor(const char* operation) const;
    // The space lock requests complete under.
    Core::Lock* getRequestLock() const;
    // A request around message: protocol lives from the write or read
    // time-out, space lives from space_wait, lock lives as given; retry and
    // local-client set, the stopwatch started when asked.
    Core::Ref<SpaceRequest> newRequest(SpaceReq* message, FullSpaceDef* def, bool write, int32_t lockLives,
                                       bool stopwatch, Core::ObjectHandler* handler = nullptr,
                                       Core::Object* closure = nullptr);
    // Hands request to the actor at priority and, unless asynchronous,
    // waits for its completion.
    Core::Ref<Core::Exception> send(SpaceRequest* request, int32_t priority, const char* operation);
    // The first response as the acknowledgement of kind Ack, else the error
    // it stands for: "no_rsp", the nack's error copied, "bad_rsp". A copied
    // error's tuple without definition gets the space's when tupleDef is set.
    template <class Ack>
    Ack* ackOf(SpaceRequest* request, Core::Ref<Core::Exception>& err, const char* operation,
               Core::TupleDef* tupleDef, bool nackWithoutErrorIsSuccess = false);
    // Files update in context when the write went to a routed space on a
    // routed site outside the system spaces and a transaction is open.
    // Whether addTransactionUpdate would record an update: without a routed
    // transaction none is built.
    bool wantsTransactionUpdate(Context* context, bool routed) const;
    void addTransactionUpdate(Context* context, bool routed, SpaceUpdate* update);
    Context* getCallerContext() const;
    Core::Ref<Core::Exception> makeIds(Core::Ref<Core::ResourceId>& requestId, Core::Ref<Core::ResourceId>* lockId,
                                       FullSpaceDef* def, const char* operation);
    // The requests of the keyed forms that come blocking and asynchronous:
    // options filled in and checked, ids made, the request built.
    Core::Ref<Core::Exception> makePut(Core::Ref<PutReq>& request, Core::Tuple* tuple,
                                       Core::ResourceId* transactionId, PutOptions& options, FullSpaceDef* def,
                                       const char* operation);
    Core::Ref<Core::Exception> makeTake(Core::Ref<TakeReq>& request, Core::Tuple* key,
                                        Core::ResourceId* transactionId, TakeOptions& options, FullSpaceDef* def,
                                        const char* operation);
    Core::Ref<Core::Exception> makeComparePut(Core::Ref<PutReq>& request, Core::Tuple* oldTuple,
                                              Core::Tuple* newTuple, Core::ResourceId* transactionId,
                                              PutOptions& options, FullSpaceDef* def, const char* operation);
    Core::Ref<Core::Exception> makeCompareTake(Core::Ref<TakeReq>& request, Core::Tuple* oldTuple,
                                               Core::ResourceId* transactionId, TakeOptions& options,
                                               FullSpaceDef* def, const char* operation);
    Core::Ref<Core::Exception> makeLock(Core::Ref<LockReq>& request, Core::Tuple* tuple,
                                        Core::ResourceId* transactionId, bool forget, int64_t lockWait,
                                        const Core::StringValue& filter, const Core::StringValue& debugInfo,
                                        FullSpaceDef* def, const char* operation);
    Core::Ref<PutReq> buildPut(Core::ResourceId* requestId, Core::Tuple* tuple, Core::ResourceId* transactionId,
                               Core::ResourceId* lockId, const PutOptions& options, FullSpaceDef* def,
                               bool carryLogNum);
    // Both putAll and both getAll forms: one shared options, or one per input.
    Core::Ref<Core::Exception> putEach(Core::ResultList* results, Core::TupleList* tuples,
                                       Core::ResourceId* transactionId, PutOptions* shared,
                                       PutOptionsList* optionsList);
    Core::Ref<Core::Exception> getEach(Core::ResultList* results, Core::TupleList* keys,
                                       Core::ResourceId* transactionId, GetOptions* shared,
                                       GetOptionsList* optionsList);
    // Both getAll forms by entry id: from the owners, or from the member
    // named for each key.
    Core::Ref<Core::Exception> getByIdEach(Core::ResultList* results, Core::MemberIdList* members,
                                           Core::TupleList* keys, EntryIdList* entryIds,
                                           Core::ResourceId* transactionId, bool loadOnMiss,
                                           Core::StringList* fields);
    // Runs a batch of reads or locks and appends one item per input.
    Core::Ref<Core::Exception> runEntryBatch(Core::ResultList* results, BatchRequest* batch, bool stopwatch,
                                             const char* operation,
                                             void (*appendAll)(Core::ResultList*, BatchRequest*));
    // Both compareAndPutAll forms: one shared options, or one per tuple.
    Core::Ref<Core::Exception> compareAndPutEach(Core::ResultList* results, Core::TupleList* oldTuples,
                                                 Core::TupleList* newTuples, Core::ResourceId* transactionId,
                                                 PutOptions* shared, PutOptionsList* optionsList);
    Core::Ref<PutReq> buildComparePut(Core::ResourceId* requestId, Core::Tuple* oldTuple, Core::Tuple* newTuple,
                                      Core::ResourceId* transactionId, Core::ResourceId* lockId,
                                      const PutOptions& options, FullSpaceDef* def, bool carryLogNum);
    // A take that removes only an equal stored tuple and sends none back.
    Core::Ref<TakeReq> buildCompareTake(Core::ResourceId* requestId, Core::Tuple* oldTuple,
                                        Core::ResourceId* transactionId, Core::ResourceId* lockId,
                                        const TakeOptions& options, FullSpaceDef* def);
    Core::Ref<TakeReq> buildTake(Core::ResourceId* requestId, Core::Tuple* key, Core::ResourceId* transactionId,
                                 Core::ResourceId* lockId, const TakeOptions& options, FullSpaceDef* def,
                                 bool carryLogNum);
    // The children of takeAll, compareAndTakeAll, lockAll and unlockAll:
    // one lock id for the batch, then per input tuple a request id and the
    // request build makes, each child holding its lock lockWait long. what
    // names an input in the error for a null one, checked before its id is
    // made; without it build gets null inputs too.
    using LockingChild = std::function<Core::Ref<SpaceReq>(Core::ResourceId* requestId, Core::Tuple* tuple,
                                                           Core::ResourceId* lockId, Core::Ref<Core::Exception>& err)>;
    Core::Ref<Core::Exception> buildLockingBatch(Core::Ref<BatchRequest>& batch, Core::TupleList* tuples,
                                                 FullSpaceDef* def, int64_t lockWait, const char* what,
                                                 const char* operation, const LockingChild& build);
    // Hands the batch's children to the actor as one set and waits; an
    // empty batch posts nothing.
    Core::Ref<Core::Exception> runBatch(BatchRequest* batch, bool stopwatch, const char* operation);
    // A companion's components learn the definition and state manager of
    // the space they serve, before initialize reads them.
    static void serve(SpaceComponents* companion, Space* served);
    // One attach or detach exchange: the map named name carries object
    // under key and a semaphore under "signal".
    Core::Ref<Core::Exception> exchangeAttachment(const char* operation, const char* name, const char* key,
                                                  Core::Object* object);
    // One role change on the actor at priority 0 under the space mutex.
    Core::Ref<Core::Exception> changeRole(const char* operation, int32_t kind, bool force, bool wait);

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

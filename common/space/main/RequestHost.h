#pragma once

#include <cstdint>
#include <vector>

#include "common/space/main/ResponseHost.h"
#include "core/collection/Tuple.h"
#include "core/concurrency/Lock.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/services/basic/MemberId.h"
#include "core/services/transport/base/Connection.h"

class CommitReq;
class CompleteReq;
class Entry;
class GlobalSpace;
class SiteManager;
class RouterSpace;
class SiteDef;
class TransactionLogSpace;
class Route;
class SpaceReqList;
class SpaceUpdate;
class SpaceRsp;

// What the request processor needs of its space beyond what the response
// processor does: the peer states of the members, the view, the entry
// store's pending work, the persister's backlog and the process's memory.
// The space implements it; tests give a small fake. Every operation runs on
// the space's actor thread.
class RequestHost : public ResponseHost {
public:
    // The peer state answered for a member without a node.
    static constexpr int32_t NO_NODE_STATE = -1;

    // One element of the view's seeder list for a key.
    struct Candidate {
        bool isNode;
        Core::MemberId member;
        int32_t peerState;
    };

    ~RequestHost() override = default;

    // A member's peer state (SpaceMemberDescriptor::PeerState), or
    // NO_NODE_STATE when it has no node.
    virtual int32_t getPeerState(const Core::MemberId& member) const = 0;
    // The local member's own peer state in the space.
    virtual int32_t getLocalPeerState() const = 0;
    virtual uint64_t getSeederCount() const = 0;
    // The current view's accepted number.
    virtual uint32_t getAcceptedViewNum() const = 0;
    // The members that hold digest's key, owner first.
    virtual std::vector<Candidate> getSeeders(uint64_t digest) const = 0;
    // Sends object under key to a remote member's or remote client's node.
    virtual Core::Ref<Core::Exception> sendObject(const Core::MemberId& member, NodeKind kind,
                                                  const Core::StringValue& key,
                                                  Core::Object* object) = 0;
    // The member at the other end of a connection; false when unknown.
    virtual bool getConnectionMember(Core::Connection* connection, Core::MemberId& member) const = 0;
    // True when client is a remote client attached through proxy.
    virtual bool servesClient(const Core::MemberId& proxy, const Core::MemberId& client) const = 0;
    // Hands a response to the space's own response processor.
    virtual Core::Ref<Core::Exception> deliverResponse(SpaceRsp* response) = 0;

    // The process's resident bytes and its share of host memory in percent;
    // false when no statistics are kept.
    virtual bool getMemoryStats(int64_t& resident, double& loadPct) const {
        (void)resident;
        (void)loadPct;
        return false;
    }

    // The persister link of a persisted space.
    virtual bool hasPersister() const { return false; }
    virtual uint64_t getPersisterPendingSize() const { return 0; }
    virtual uint64_t getPersisterQueueCount() const { return 0; }

    // The entry store's pending work.
    virtual bool isResetPending() const { return false; }
    virtual void doReset() {}
    virtual bool isKeyComplete(Core::Tuple* key) const {
        (void)key;
        return true;
    }
    virtual void pendReqs(Core::Tuple* key, SpaceReqList* list) {
        (void)key;
        (void)list;
    }

    // The replication chain's hooks into the store and the listeners.
    // Completes (or, with undo, undoes then completes) the write the
    // completion names on the local copy.
    virtual Core::Ref<Core::Exception> completeEntry(CompleteReq* completion) {
        (void)completion;
        return nullptr;
    }
    // Requests whose copies here still await their completion.
    virtual uint64_t getAwaitingCompletionCount() const { return 0; }
    // An applied write's update: to the listening members off route (when
    // offRoute), to the remote clients, and to the local listeners.
    virtual void publishUpdate(SpaceUpdate* update, Route* route, bool offRoute) {
        (void)update;
        (void)route;
        (void)offRoute;
    }
    virtual void notifyLocal(SpaceUpdate* update, Entry* entry, Entry* oldEntry, uint32_t instance) {
        (void)update;
        (void)entry;
        (void)oldEntry;
        (void)instance;
    }

    // How a take reaches the local listeners.
    enum TakeKind : int32_t { TAKEN = 0, EXPIRED = 1, EVICTED = 2 };
    virtual void notifyTaken(TakeKind kind, Entry* taken, uint32_t instance) {
        (void)kind;
        (void)taken;
        (void)instance;
    }
    // An unlock applied here reaches the local listeners.
    virtual void notifyUnlock(Entry* entry) { (void)entry; }
    // The entry store persists applied writes.
    virtual bool willPersist() const { return false; }
    // A take's update held until the persister has it.
    virtual void addPendingUpdate(Core::Tuple* key, SpaceUpdate* update) {
        (void)key;
        (void)update;
    }

    // Where applied writes go beyond the store: the local site's definition
    // (null when the member has none), the metaspace's site-replication
    // log and global counters, the space's router (null when the space is
    // not routed) and, for the global-counter space alone, itself as the
    // keeper of a backup of its counters.
    virtual SiteDef* getLocalSiteDef() const { return nullptr; }
    virtual TransactionLogSpace* getTransactionLogSpace() const { return nullptr; }
    virtual GlobalSpace* getGlobalSpace() const { return nullptr; }
    virtual RouterSpace* getRouterSpace() const { return nullptr; }
    virtual GlobalSpace* getBackupSpace() const { return nullptr; }
    // One more entry read back from the persister ("miss_count").
    virtual void countMiss() {}
    // The lock the space's requests in flight share.
    virtual Core::Lock* getSpaceLock() const { return nullptr; }
    // False while the current view's entries are still being copied to
    // their new holders.
    virtual bool isViewSynched() const { return true; }

    // The space's record in the member's state system space: hasSpace false
    // when the member keeps none, found false when no record exists.
    virtual Core::Ref<Core::Exception> readStoredSpaceState(bool& hasSpace, bool& found,
                                                            int32_t& state) {
        hasSpace = false;
        found = false;
        state = 0;
        return nullptr;
    }

    // ---- Sync, load, commit and rollback.
    // A copy's role changed here: previous is its former copy number.
    virtual void notifySeedingChange(Entry* entry, int32_t previous) {
        (void)entry;
        (void)previous;
    }
    // A lock id for the definition's lock scope; none when ids cannot be
    // made yet.
    virtual Core::Ref<Core::Exception> createLockId(Core::Ref<Core::ResourceId>& id) {
        id = nullptr;
        return nullptr;
    }
    // The metaspace's follower of the remote sites' states; none when absent.
    virtual SiteManager* getSiteManager() const { return nullptr; }
};

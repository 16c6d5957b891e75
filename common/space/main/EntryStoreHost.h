#pragma once

#include <cstdint>

#include <vector>

#include "core/collection/Tuple.h"
#include "core/collection/Vector.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"
#include "core/services/file/FileData.h"

class FullSpaceDef;
class EntryStoreStats;
class StorePersister;
class MemberDescriptor;
class QueryStatsSpace;
class TransactionSpace;

// What the entry store needs of the rest of its space: the definition, the
// actor queue it posts its own requests to, the request-id factory, the node
// manager's view of members and the persister's read-back. The space's
// components implement it; tests drive a fake. Used on the space's actor only.
class EntryStoreHost {
public:
    virtual ~EntryStoreHost() = default;

    virtual FullSpaceDef* getFullSpaceDef() const = 0;
    virtual const Core::StringValue& getModuleName() const = 0;
    // The space statistics record, or null when the space keeps none.
    virtual EntryStoreStats* getStats() const = 0;
    // False while the node manager's current view change is not synched.
    virtual bool isViewSynched() const = 0;
    // The node manager knows a node for the member.
    virtual bool hasNode(const Core::MemberId& member) const = 0;
    virtual Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& id) = 0;
    // Queues on the space actor at level 0, 1 or 2; never runs the object at once.
    virtual Core::Ref<Core::Exception> post(Core::Object* object, int priority) = 0;
    // Reads an evicted entry's full value tuple back from its data-store record.
    virtual Core::Ref<Core::Exception> readEntry(Core::FileData* record, Core::Ref<Core::Tuple>& tuple) = 0;
    // Seconds since the epoch.
    virtual int64_t nowSeconds() const = 0;

    // The member has no node any more, or its node is being dropped
    // (seeder_to_drop_state): it no longer counts on a route.
    virtual bool isGoneFromRoute(const Core::MemberId& member) const { return !hasNode(member); }
    // The seeders dropped in the current view change.
    virtual std::vector<Core::MemberId> getDroppedSeeders() const { return {}; }
    // The space's persister space, or null when the space is not persisted.
    virtual StorePersister* getPersister() const { return nullptr; }
    // The state of the space's state record, or -1 when there is none.
    virtual int32_t getSpaceState() const { return -1; }
    // The copy number the current view gives the local member for a digest;
    // NO_INSTANCE_NUM (0xFFFFFFFE) when the view has no local node.
    virtual uint32_t getInstanceNum(uint64_t digest) const { (void)digest; return 0xFFFFFFFEu; }
    // The local site's consistency-check setting.
    virtual bool isConsistencyCheck() const { return false; }
    // Appends a snapshot of the statistics record to its history.
    virtual Core::Ref<Core::Exception> takeStatsSnapshot() { return Core::Ref<Core::Exception>(); }
    // The local member, named in query statistics; null when unknown.
    virtual MemberDescriptor* getLocalMember() const { return nullptr; }
    // The metaspace's query statistics space, or null.
    virtual QueryStatsSpace* getQueryStatsSpace() const { return nullptr; }
    // The members that must hold a key of the digest while a role change is
    // under way (new placement first, then the old one), as space nodes; none
    // without a view.
    virtual Core::Ref<Core::Vector> getSyncSeeders(uint64_t digest) const {
        (void)digest;
        return Core::Ref<Core::Vector>();
    }
    // The view number of the view change the node manager accepted last.
    virtual uint32_t getAcceptedViewNum() const { return 0; }
    // The number of the node manager's current view.
    virtual uint32_t getViewNum() const { return getAcceptedViewNum(); }
    // The highest copy number the current view keeps (-1 without a bound).
    virtual int32_t getMaxInstanceNum() const { return -1; }
    // The metaspace's transaction records, or null when there are none.
    virtual TransactionSpace* getTransactionSpace() const { return nullptr; }
    // The space is the transaction space itself.
    virtual bool isTransactionSpace() const { return false; }
    // Processes an object at once on the actor thread, as one taken from its queue.
    virtual Core::Ref<Core::Exception> process(Core::Object* object) = 0;
};

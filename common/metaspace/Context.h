#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceUpdate.h"
#include "core/collection/TList.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/ResourceId.h"

// The transaction context of one application thread of a metaspace: the open
// transaction, if any, and the writes to routed spaces recorded in it. It has
// no lock: only the thread it is bound to uses it, and moving it to another
// thread goes through the context manager's release and acquire.
class Context : public Core::Object {
public:
    typedef Core::TList<Core::Ref<SpaceUpdate> > UpdateList;
    typedef Core::TMap<Core::StringValue, UpdateList> UpdateMap;

    // Receives the recorded writes grouped by space, spaces in ascending
    // byte order of their names, writes in recorded order numbered from 1
    // within their space. The replication-log record is built through it.
    class UpdateVisitor {
    public:
        virtual ~UpdateVisitor() = default;
        virtual void onSpace(const Core::StringValue& spaceName, uint64_t count) = 0;
        virtual void onUpdate(const Core::StringValue& spaceName, uint64_t number,
                              SpaceUpdate* update) = 0;
    };

    explicit Context(uint64_t contextId);
    ~Context() override;

    uint64_t getContextId() const { return m_contextId; }

    // The open transaction; null outside one.
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    void setTransactionId(Core::ResourceId* id);
    uint64_t getTransactionNum() const { return m_transactionNum; }
    void setTransactionNum(uint64_t number) { m_transactionNum = number; }

    // Records a write applied to a routed space inside the open transaction.
    // The space's name is passed alongside, since the update messages do not
    // all carry it.
    void addSpaceUpdate(const Core::StringValue& spaceName, SpaceUpdate* update);
    // Forgets the recorded writes; the transaction id and number stay.
    void clearTransaction();
    const UpdateMap& getSpaceUpdates() const { return m_spaceUpdates; }

    // Walks the recorded writes in the order of the replication-log record,
    // logging one FINEST line per space.
    void visitUpdates(UpdateVisitor& visitor) const;

private:
    uint64_t m_contextId;
    Core::Ref<Core::ResourceId> m_transactionId;
    UpdateMap m_spaceUpdates;
    uint64_t m_transactionNum;
};

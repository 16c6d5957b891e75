#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceReq.h"
#include "common/space/query/main/tree/FieldValueNodeList.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/lang/StringValue.h"

// Applies a list of assignments (field = expression) to the entry of one
// key, optionally only when the entry satisfies a filter; answered like a
// put. The update-all handler of a seeder sends one per entry.
class UpdateKeyReq : public SpaceReq {
public:
    UpdateKeyReq();
    // keyTuple must have its definition: it gives the digest.
    UpdateKeyReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, FieldValueNodeList* updateList,
                 Core::ResourceId* transactionId, Core::ResourceId* lockId, bool inPlace, int64_t ttl,
                 int64_t lockTtl, const Core::StringValue& filter, QueryNode* filterNode);
    ~UpdateKeyReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    int64_t getTtl() const { return m_ttl; }
    int64_t getLockTtl() const { return m_lockTtl; }
    FieldValueNodeList* getUpdateList() const { return m_updateList.get(); }
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    Core::ResourceId* getLockId() const { return m_lockId.get(); }
    const Core::StringValue& getFilter() const { return m_filter; }
    QueryNode* getFilterNode() const { return m_filterNode.get(); }
    bool isLockScope() const { return m_lockScope; }
    void setLockScope(bool v) { m_lockScope = v; }
    bool isDoLock() const { return m_doLock; }
    void setDoLock(bool v) { m_doLock = v; }
    bool isDoUnlock() const { return m_doUnlock; }
    void setDoUnlock(bool v) { m_doUnlock = v; }
    bool isDoForget() const { return m_doForget; }
    void setDoForget(bool v) { m_doForget = v; }
    bool isInPlace() const { return m_inPlace; }

    static const Core::Type TYPE;
    static const Core::TClass<UpdateKeyReq> CLASS;

private:
    int64_t m_ttl;
    int64_t m_lockTtl;
    Core::Ref<FieldValueNodeList> m_updateList;
    Core::Ref<Core::ResourceId> m_transactionId;
    Core::Ref<Core::ResourceId> m_lockId;
    Core::StringValue m_filter;
    Core::Ref<QueryNode> m_filterNode;
    bool m_lockScope;
    bool m_doLock;
    bool m_doUnlock;
    bool m_doForget;
    bool m_inPlace;

    static const MessageItem<UpdateKeyReq> ITEMS[];
};

#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceReq.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/lang/StringValue.h"

// Locks the entry of a key under a lock id for a lock time-to-live,
// optionally only when the entry satisfies a filter.
class LockReq : public SpaceReq {
public:
    LockReq();
    LockReq(Core::ResourceId* requestId, Core::Tuple* tuple, Core::ResourceId* transactionId,
            Core::ResourceId* lockId, int64_t lockTtl, const Core::StringValue& filter,
            QueryNode* filterNode);
    ~LockReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    int64_t getLockTtl() const { return m_lockTtl; }
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    Core::ResourceId* getLockId() const { return m_lockId.get(); }
    const Core::StringValue& getDebugInfo() const { return m_debugInfo; }
    void setDebugInfo(const Core::StringValue& text) { m_debugInfo = text; }
    const Core::StringValue& getFilter() const { return m_filter; }
    QueryNode* getFilterNode() const { return m_filterNode.get(); }
    bool isDoForget() const { return m_doForget; }
    void setDoForget(bool v) { m_doForget = v; }

    static const Core::Type TYPE;
    static const Core::TClass<LockReq> CLASS;

private:
    int64_t m_lockTtl;  // milliseconds; -1 never cleared
    Core::Ref<Core::ResourceId> m_transactionId;
    Core::Ref<Core::ResourceId> m_lockId;
    Core::StringValue m_debugInfo;
    Core::StringValue m_filter;
    Core::Ref<QueryNode> m_filterNode;
    bool m_doForget;

    static const MessageItem<LockReq> ITEMS[];
};

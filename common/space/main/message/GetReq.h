#pragma once

#include "common/space/main/message/SpaceReq.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/StringList.h"
#include "core/lang/StringValue.h"

// Reads the entry of a key: optionally only when it satisfies a filter, as
// seen by a transaction, cut to some fields.
class GetReq : public SpaceReq {
public:
    // The decoding defaults: put-on-miss set, the other flags clear.
    GetReq();
    // keyTuple must have its definition: it gives the digest.
    GetReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, Core::ResourceId* transactionId,
           const Core::StringValue& filter, QueryNode* filterNode, Core::StringList* fieldNames);
    ~GetReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;

    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    const Core::StringValue& getFilter() const { return m_filter; }
    QueryNode* getFilterNode() const { return m_filterNode.get(); }
    Core::StringList* getFieldNames() const { return m_fieldNames.get(); }
    bool isAnswered() const { return m_isAnswered; }
    void setAnswered(bool v) { m_isAnswered = v; }
    bool isPutOnMiss() const { return m_putOnMiss; }
    void setPutOnMiss(bool v) { m_putOnMiss = v; }
    bool isIncludeNull() const { return m_includeNull; }
    void setIncludeNull(bool v) { m_includeNull = v; }

    static const Core::Type TYPE;
    static const Core::TClass<GetReq> CLASS;

private:
    Core::Ref<Core::ResourceId> m_transactionId;
    Core::StringValue m_filter;
    Core::Ref<QueryNode> m_filterNode;
    Core::Ref<Core::StringList> m_fieldNames;
    bool m_isAnswered;
    bool m_putOnMiss;
    bool m_includeNull;

    static const MessageItem<GetReq> ITEMS[];
};

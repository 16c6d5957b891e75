#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceReq.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/lang/StringValue.h"

// Asks one member for its entries that match a filter; answered by one or
// more QueryAcks, the last one flagged.
class QueryReq : public SpaceReq {
public:
    QueryReq();
    // No key tuple, digest 0; the text is the filter's own.
    QueryReq(Core::ResourceId* requestId, SpaceFilter* filter, int64_t prefetch, int64_t limit,
             int32_t entryInstanceNum, Core::ResourceId* transactionId, Core::ResourceId* parentRequestId);
    ~QueryReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    // A filter read back gets the text that travelled beside it.
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    int64_t getPrefetch() const { return m_prefetch; }
    const Core::StringValue& getFilter() const { return m_filter; }
    SpaceFilter* getSpaceFilter() const { return m_spaceFilter.get(); }
    Core::ResourceId* getParentRequestId() const { return m_parentRequestId.get(); }
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    int64_t getLimit() const { return m_limit; }
    int32_t getEntryInstanceNum() const { return m_entryInstanceNum; }

    static const Core::Type TYPE;
    static const Core::TClass<QueryReq> CLASS;

private:
    int64_t m_prefetch;
    Core::StringValue m_filter;
    Core::Ref<SpaceFilter> m_spaceFilter;
    Core::Ref<Core::ResourceId> m_parentRequestId;
    Core::Ref<Core::ResourceId> m_transactionId;
    int64_t m_limit;  // -1: none
    int32_t m_entryInstanceNum;

    static const MessageItem<QueryReq> ITEMS[];
};

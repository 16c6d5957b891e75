#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceReq.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/lang/StringValue.h"

// Asks for the matching entries of a whole space: the member that runs it
// sends one QueryReq to each seeder and gathers their answers.
class QueryAllReq : public SpaceReq {
public:
    QueryAllReq();
    // No key tuple, digest 0; the stream flag set, as the space's query
    // always sends it.
    QueryAllReq(Core::ResourceId* requestId, SpaceFilter* filter, int64_t prefetch, int64_t limit,
                int32_t entryInstanceNum, Core::ResourceId* transactionId);
    ~QueryAllReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    // A filter read back gets the text that travelled beside it.
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    int64_t getPrefetch() const { return m_prefetch; }
    SpaceFilter* getSpaceFilter() const { return m_spaceFilter.get(); }
    const Core::StringValue& getFilter() const { return m_filter; }
    int32_t getEntryInstanceNum() const { return m_entryInstanceNum; }
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    int64_t getLimit() const { return m_limit; }
    bool isStreamAcks() const { return m_streamAcks; }
    void setStreamAcks(bool v) { m_streamAcks = v; }

    static const Core::Type TYPE;
    static const Core::TClass<QueryAllReq> CLASS;

private:
    int64_t m_prefetch;
    Core::Ref<SpaceFilter> m_spaceFilter;
    Core::StringValue m_filter;
    int32_t m_entryInstanceNum;
    Core::Ref<Core::ResourceId> m_transactionId;
    int64_t m_limit;  // -1: none
    bool m_streamAcks;

    static const MessageItem<QueryAllReq> ITEMS[];
};

#pragma once

#include <cstdint>

#include "common/space/main/message/GetAllEntryCountReq.h"
#include "common/space/main/message/SpaceReq.h"
#include "core/lang/StringValue.h"

// The count on one seeder of its entries that match a filter and are of one
// copy number.
class GetEntryCountReq : public SpaceReq {
public:
    GetEntryCountReq();
    // The count for one seeder of parent, in view viewNum: a request id of
    // its own, parent's filter and copy number, and parent's request id as
    // the parent id that the seeder's statistics record.
    GetEntryCountReq(Core::ResourceId* requestId, const GetAllEntryCountReq* parent, uint32_t viewNum);
    ~GetEntryCountReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    const Core::StringValue& getFilter() const { return m_filter; }
    Core::ResourceId* getParentRequestId() const { return m_parentRequestId.get(); }
    uint32_t getEntryInstanceNum() const { return m_entryInstanceNum; }

    static const Core::Type TYPE;
    static const Core::TClass<GetEntryCountReq> CLASS;

private:
    Core::StringValue m_filter;
    Core::Ref<Core::ResourceId> m_parentRequestId;
    uint32_t m_entryInstanceNum;  // 4294967295: every copy

    static const MessageItem<GetEntryCountReq> ITEMS[];
};

#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceAck.h"
#include "core/services/basic/MemberId.h"

// One seeder's count of its matching entries.
class GetEntryCountAck : public SpaceAck {
public:
    GetEntryCountAck();
    GetEntryCountAck(const SpaceReq* request, const Core::MemberId& memberId, uint64_t count);
    ~GetEntryCountAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    const Core::MemberId& getMemberId() const { return m_memberId; }
    uint64_t getEntryHandleCount() const { return m_entryHandleCount; }

    static const Core::Type TYPE;
    static const Core::TClass<GetEntryCountAck> CLASS;

private:
    Core::MemberId m_memberId;
    uint64_t m_entryHandleCount;

    static const MessageItem<GetEntryCountAck> ITEMS[];
};

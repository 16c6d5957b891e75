#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceAck.h"
#include "core/services/basic/MemberId.h"

// One member's answer to one slice of a clear or of an update of all
// entries: the member, a count, and whether it is the member's last answer.
class ClearAck : public SpaceAck {
public:
    ClearAck();
    ClearAck(const SpaceReq* request, const Core::MemberId& memberId, uint64_t clearCount,
             bool isLast = false);
    ~ClearAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    const Core::MemberId& getMemberId() const { return m_memberId; }
    uint64_t getClearCount() const { return m_clearCount; }
    bool isLast() const { return m_isLast; }
    void setLast(bool v) { m_isLast = v; }

    static const Core::Type TYPE;
    static const Core::TClass<ClearAck> CLASS;

private:
    Core::MemberId m_memberId;
    uint64_t m_clearCount;
    bool m_isLast;

    static const MessageItem<ClearAck> ITEMS[];
};

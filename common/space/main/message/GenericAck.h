#pragma once

#include "common/space/main/message/GenericReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "core/collection/Map.h"
#include "core/services/basic/MemberId.h"

// One member's result of a generic method call.
class GenericAck : public SpaceAck {
public:
    GenericAck();
    GenericAck(const GenericReq* request, const Core::MemberId& memberId);
    ~GenericAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    const Core::MemberId& getMemberId() const { return m_memberId; }
    Core::Map* getResultMap() const { return m_resultMap.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<GenericAck> CLASS;

private:
    Core::MemberId m_memberId;
    Core::Ref<Core::Map> m_resultMap;

    static const MessageItem<GenericAck> ITEMS[];
};

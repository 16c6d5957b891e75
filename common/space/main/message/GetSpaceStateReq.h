#pragma once

#include "common/space/main/message/SpaceReq.h"

// Asks whether the space is ready; answered by a plain SpaceAck once it is.
class GetSpaceStateReq : public SpaceReq {
public:
    GetSpaceStateReq();
    explicit GetSpaceStateReq(Core::ResourceId* requestId);
    ~GetSpaceStateReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;

    static const Core::Type TYPE;
    static const Core::TClass<GetSpaceStateReq> CLASS;
};

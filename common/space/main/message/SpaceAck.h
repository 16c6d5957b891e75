#pragma once

#include "common/space/main/message/SpaceRsp.h"

// The positive answer to a request, and the base of every acknowledgement
// class: its block, "SpaceAck" with the response's items, is nested whole in
// theirs. A plain one carries no result of its own.
class SpaceAck : public SpaceRsp {
public:
    SpaceAck();
    explicit SpaceAck(const SpaceReq* request);
    SpaceAck(Core::ResourceId* requestId, uint64_t digest, uint32_t instanceNum, uint32_t viewNum);
    ~SpaceAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The block "SpaceAck", whatever the class of the acknowledgement.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    static const Core::Type TYPE;
    static const Core::TClass<SpaceAck> CLASS;
};

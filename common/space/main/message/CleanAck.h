#pragma once

#include "common/space/main/message/SpaceAck.h"

// The acknowledgement of a clean: the response's identity and nothing else.
class CleanAck : public SpaceAck {
public:
    CleanAck();
    explicit CleanAck(const SpaceReq* request);
    ~CleanAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Its own header around a whole "SpaceAck" block.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    static const Core::Type TYPE;
    static const Core::TClass<CleanAck> CLASS;
};

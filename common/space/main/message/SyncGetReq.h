#pragma once

#include "common/space/main/message/GetReq.h"

// A get that its receiver takes to the owner of the key and answers from the
// owner's copy. Only ever made by decoding one.
class SyncGetReq : public GetReq {
public:
    SyncGetReq();
    ~SyncGetReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Its own header around a complete "GetReq" block.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;

    static const Core::Type TYPE;
    static const Core::TClass<SyncGetReq> CLASS;
};

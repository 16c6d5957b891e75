#pragma once

#include "common/space/main/message/InvokeReq.h"

// Runs an invocable on the owner of a key; travels the key's route.
class InvokeKeyReq : public InvokeReq {
public:
    InvokeKeyReq();
    // keyTuple must have its definition: it gives the digest.
    InvokeKeyReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, Core::Map* context,
                 const Core::StringValue& invocable, const Core::StringValue& spaceName);
    ~InvokeKeyReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Its own header around a whole "InvokeReq" block.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;

    static const Core::Type TYPE;
    static const Core::TClass<InvokeKeyReq> CLASS;
};

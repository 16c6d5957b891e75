#pragma once

#include "common/space/main/message/SpaceReq.h"
#include "core/collection/Map.h"

// A generic method call on every member of a space: "$method" and its
// parameters in a HashMap. The member that runs it sends one GenericReq to
// each member node and gathers their results by member id text.
class GenericManyReq : public SpaceReq {
public:
    GenericManyReq();
    // Shares params, a HashMap.
    GenericManyReq(Core::ResourceId* requestId, Core::Map* params);
    ~GenericManyReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    Core::Map* getParams() const { return m_params.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<GenericManyReq> CLASS;

private:
    Core::Ref<Core::Map> m_params;

    static const MessageItem<GenericManyReq> ITEMS[];
};

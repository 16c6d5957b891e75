#pragma once

#include "common/space/main/message/GenericManyReq.h"
#include "common/space/main/message/SpaceReq.h"
#include "core/collection/Map.h"
#include "core/lang/Value.h"

// One member's part of a generic method call.
class GenericReq : public SpaceReq {
public:
    GenericReq();
    // The part of parent for one member: a request id of its own, parent's
    // parameters (shared) and parent's id as the parent id.
    GenericReq(Core::ResourceId* requestId, const GenericManyReq* parent);
    ~GenericReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    // The "$method" entry; none when there is none.
    const Core::Value& getMethod() const;
    Core::Map* getParams() const { return m_params.get(); }
    Core::ResourceId* getParentRequestId() const { return m_parentRequestId.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<GenericReq> CLASS;

private:
    Core::Ref<Core::Map> m_params;
    Core::Ref<Core::ResourceId> m_parentRequestId;

    static const MessageItem<GenericReq> ITEMS[];
};

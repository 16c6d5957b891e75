#pragma once

#include "common/space/main/message/InvokeReq.h"

// Runs an invocable on one member, or on a remote client attached to a
// proxy member. The context and the invocable name travel twice, inside the
// base block and after the member id; the second copies are the ones kept.
class InvokeMemberReq : public InvokeReq {
public:
    InvokeMemberReq();
    // No key tuple, digest 0; relayed to a remote client's other proxies.
    InvokeMemberReq(Core::ResourceId* requestId, const Core::MemberId& target, Core::Map* context,
                    const Core::StringValue& invocable, const Core::StringValue& spaceName);
    ~InvokeMemberReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;

    bool isDoRelay() const { return m_doRelay; }
    void setDoRelay(bool v) { m_doRelay = v; }

    static const Core::Type TYPE;
    static const Core::TClass<InvokeMemberReq> CLASS;

private:
    bool m_doRelay;

    static const MessageItem<InvokeMemberReq> ITEMS[];
};

#pragma once

#include "common/space/main/message/SpaceReq.h"
#include "core/collection/Map.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"

class Space;

// What every invocation carries: the context handed to the invocable, the
// invocable's name and the space's name. Never dispatched itself: its
// subclasses name the target (a key's owner, or one member).
class InvokeReq : public SpaceReq {
public:
    InvokeReq();
    InvokeReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, uint64_t digest, Core::Map* context,
              const Core::StringValue& invocable, const Core::StringValue& spaceName);
    ~InvokeReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the request base, the context (a HashMap) or absent, the
    // invocable, the space name, end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // Refuses: only the subclasses are handled.
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    Core::Map* getContext() const { return m_context.get(); }
    const Core::StringValue& getInvocable() const { return m_invocable; }
    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    const Core::MemberId& getMemberId() const { return m_memberId; }
    void setMemberId(const Core::MemberId& id) { m_memberId = id; }
    // The local space that runs the invocation; not counted, never sent.
    Space* getSpace() const { return m_space; }
    void setSpace(Space* space) { m_space = space; }

    static const Core::Type TYPE;
    static const Core::TClass<InvokeReq> CLASS;

protected:
    Space* m_space;
    Core::MemberId m_memberId;
    Core::Ref<Core::Map> m_context;
    Core::StringValue m_invocable;
    Core::StringValue m_spaceName;

private:
    static const MessageItem<InvokeReq> ITEMS[];
};

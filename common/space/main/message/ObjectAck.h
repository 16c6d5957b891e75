#pragma once

#include "common/space/main/message/SpaceAck.h"

// An acknowledgement carrying one object of any registered class, or none:
// the gathered answers of the requests that ask every member, a filled
// container of entries.
class ObjectAck : public SpaceAck {
public:
    ObjectAck();
    ObjectAck(const SpaceReq* request, Core::Object* object);
    ~ObjectAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Without an object nothing at all follows the base block.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    Core::Object* getObject() const { return m_object.get(); }
    void setObject(Core::Object* object) { m_object = Core::Ref<Core::Object>::share(object); }

    static const Core::Type TYPE;
    static const Core::TClass<ObjectAck> CLASS;

private:
    Core::Ref<Core::Object> m_object;

    static const MessageItem<ObjectAck> ITEMS[];
};

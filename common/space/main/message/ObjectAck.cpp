#include "common/space/main/message/ObjectAck.h"

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type ObjectAck::TYPE("ObjectAck");
const Core::TClass<ObjectAck> ObjectAck::CLASS(ObjectAck::TYPE);

using namespace MessageItems;

const MessageItem<ObjectAck> ObjectAck::ITEMS[] = {
    {[](Core::Encoder& e, const ObjectAck& m) {
         if (m.m_object) m.m_object->serialize(e);
     },
     [](Core::Decoder& d, ObjectAck& m) -> int32_t {
         if (d.peekTag() == Core::TAG_END) {
             m.m_object = nullptr;
             return 0;
         }
         const char* name = nullptr;
         if (d.peekObjectHeader(name) != 0) return -1;
         Core::Ref<Core::Object> object = Core::Factory::create(name);
         if (!object || object->deserialize(d) != 0) return -1;
         m.m_object = object;
         return 0;
     }},
};

ObjectAck::ObjectAck() = default;

ObjectAck::ObjectAck(const SpaceReq* request, Core::Object* object)
    : SpaceAck(request), m_object(Core::Ref<Core::Object>::share(object)) {}

ObjectAck::~ObjectAck() = default;

void ObjectAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t ObjectAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> ObjectAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }

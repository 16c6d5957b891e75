#include "common/space/main/EntryCodec.h"

#include <utility>

#include "core/services/basic/ResourceId.h"

int32_t EntryCodec::readHeader(Core::Decoder& decoder, const Core::Type& type) {
    const char* name = nullptr;
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0 ||
        !name || type != Core::Type(name))
        return -1;
    return 0;
}

int32_t EntryCodec::readRequestId(Core::Decoder& decoder, Core::Ref<Core::ResourceId>& field) {
    Core::Ref<Core::ResourceId> id(new Core::ResourceId());
    if (decoder.peekTag() == Core::TYPE_NONE) {
        if (decoder.readNone() != 0) return -1;
    } else if (id->deserialize(decoder) != 0) {
        return -1;
    }
    field = std::move(id);
    return 0;
}

void EntryCodec::writeOptional(Core::Encoder& encoder, const Core::Object* object) {
    if (object)
        object->serialize(encoder);
    else
        encoder.writeNone();
}

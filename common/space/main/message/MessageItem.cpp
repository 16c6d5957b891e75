#include "common/space/main/message/MessageItem.h"

#include <cstring>
#include <utility>

namespace MessageItems {

int32_t readObject(Core::Decoder& d, ObjectRule rule, Core::Ref<Core::Object>& out,
                   Core::Ref<Core::Object> (*make)(), bool (*isClass)(const Core::Object*)) {
    const int32_t tag = d.peekTag();
    switch (rule) {
        case REQUIRED:
        case OPTIONAL: {
            if (rule == OPTIONAL && tag == Core::TYPE_NONE) {
                out = nullptr;
                return d.readNone();
            }
            if (tag != Core::TAG_OBJECT_HEADER || !make) return -1;
            Core::Ref<Core::Object> object = make();
            if (object->deserialize(d) != 0) return -1;
            out = std::move(object);
            return 0;
        }
        case ANY_OF_CLASS: {
            if (tag == Core::TYPE_NONE) {
                out = nullptr;
                return d.readNone();
            }
            const char* name = nullptr;
            if (d.peekObjectHeader(name) != 0) return -1;
            Core::Ref<Core::Object> object = Core::Factory::create(name);
            if (!object || !isClass(object.get()) || object->deserialize(d) != 0) return -1;
            out = std::move(object);
            return 0;
        }
        case VALUE:
        case VALUE_LAST:
        case CONDITION:
        case CONDITION_LAST: {
            const bool last = rule == VALUE_LAST || rule == CONDITION_LAST;
            const bool strict = rule == CONDITION || rule == CONDITION_LAST;
            Core::Value value;
            if (value.deserialize(d, !last) != 0) return -1;
            Core::Object* object = value.getObject();
            if (object && isClass(object)) {
                out = Core::Ref<Core::Object>::share(object);
                return 0;
            }
            if (strict && !value.isNone()) return -1;
            out = nullptr;
            return 0;
        }
    }
    return -1;
}

int32_t readHeader(Core::Decoder& d, const Core::Type& type) {
    const char* name = nullptr;
    if (d.peekTag() != Core::TAG_OBJECT_HEADER || d.readObjectHeader(name) != 0 || !name ||
        std::strcmp(name, type.getName()) != 0)
        return -1;
    return 0;
}

void refuse(Core::Encoder& e) {
    // A blob with no bytes behind a non-zero length is the one request the
    // encoder turns down without writing anything; it latches its failure.
    e.writeBlob(nullptr, 1);
}

}  // namespace MessageItems

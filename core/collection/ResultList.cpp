#include "core/collection/ResultList.h"

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Value.h"

namespace Core {

const Type ResultList::TYPE("ResultList");
const TClass<ResultList> ResultList::CLASS(ResultList::TYPE);

ResultList::~ResultList() = default;

void ResultList::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (uint64_t i = 0; i < size(); ++i) {
        const Object* object = (*this)[i].get();
        if (object)
            object->serialize(encoder);
        else
            encoder.writeNone();
    }
    encoder.writeEnd();
}

int32_t ResultList::deserialize(Decoder& decoder) {
    // The registry chose this class by the name already; it is not compared.
    const char* name = nullptr;
    if (decoder.peekTag() != TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0 || !name)
        return -1;
    for (;;) {
        const int32_t tag = decoder.peekTag();
        if (tag == TAG_END) break;
        if (tag == TYPE_NONE) {
            decoder.readNone();
            push_back(TRef<Object>());
        } else if (tag >= TYPE_BOOL && tag <= TAG_OBJECT_HEADER) {
            Value value;
            if (value.deserialize(decoder, true) != 0 || value.getType() != TYPE_OBJECT ||
                !value.getObject())
                return -1;
            push_back(TRef<Object>(Ref<Object>::share(value.getObject())));
        } else {
            return -1;
        }
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

}  // namespace Core

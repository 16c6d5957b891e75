#include "core/collection/CollectionFunc.h"

#include <cstring>

namespace Core {

void streamOutTaggedValue(std::ostream& out, const Value& value, const char* tag, Format format,
                          int closeIndent, int nestedIndent) {
    if (value.getType() == TYPE_OBJECT) {
        const Object* object = value.getObject();
        if (!object) {
            out << " type=\"NULL\"/>";
            return;
        }
        out << " type=\"" << object->getCommonType().getName() << "\">\n";
        object->streamOut(out, format, nestedIndent);
        out << '\n';
        writeIndent(out, closeIndent);
        out << "</" << tag << '>';
        return;
    }
    out << " type=\"" << value.getTypeAsString() << "\"> ";
    value.streamOut(out, format, 0);
    out << " </" << tag << '>';
}

int32_t readTypedHeader(const Type& type, Decoder& decoder) {
    // A missing object (end item) is not this object either.
    if (decoder.peekTag() != TAG_OBJECT_HEADER) return -1;
    const char* name = nullptr;
    if (decoder.readObjectHeader(name) != 0 || !name) return -1;
    return std::strcmp(name, type.getName()) == 0 ? 0 : -1;
}

}  // namespace Core

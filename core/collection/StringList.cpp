#include "core/collection/StringList.h"

#include <cstring>
#include <ostream>

#include "core/collection/CollectionFunc.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/String.h"

namespace Core {

const Type StringList::TYPE("StringList");
const TClass<StringList> StringList::CLASS(StringList::TYPE);

StringList::~StringList() = default;

bool StringList::isEqual(const StringValue& a, const StringValue& b) {
    const String* x = a.getString();
    const String* y = b.getString();
    if (x == y) return true;
    if (x->getLength() != y->getLength()) return false;
    if (x->getLength() == 0) return true;
    if (!x->getData() || !y->getData()) return x->getData() == y->getData();
    return std::memcmp(x->getData(), y->getData(), x->getLength()) == 0;
}

Ref<Object> StringList::clone() const { return Ref<Object>(new StringList(*this)); }

void StringList::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (const StringValue& s : *this) encoder.writeString(s.c_str(), s.length() + 1);
    encoder.writeEnd();
}

int32_t StringList::deserialize(Decoder& decoder) {
    if (readTypedHeader(TYPE, decoder) != 0) return -1;
    while (decoder.peekTag() != TAG_END) {
        // Anything but a string item (a missing byte included) fails.
        if (decoder.peekTag() != TYPE_STRING) return -1;
        const char* data = nullptr;
        uint32_t length = 0;
        if (decoder.readString(data, length) != 0) return -1;
        // The item's last byte is its terminator; a zero-length item is empty.
        if (length <= 1)
            push_back(StringValue());
        else
            push_back(StringValue(data, length - 1));
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void StringList::streamOut(std::ostream& out, Format, int indent) const {
    writeIndent(out, indent);
    out << "<StringList> ";
    for (uint64_t i = 0; i < size(); ++i) {
        if (i) out << ',';
        out << (*this)[i].c_str();
    }
    out << " </StringList>";
}

void StringList::merge(const StringList& other) {
    if (&other == this) return;  // every string is already here
    for (const StringValue& s : other) {
        bool found = false;
        for (const StringValue& mine : *this) {
            if (isEqual(mine, s)) {
                found = true;
                break;
            }
        }
        if (!found) push_back(s);
    }
}

bool StringList::startsWith(const StringList* other) const {
    if (!other || other->size() > size()) return false;
    for (uint64_t i = 0; i < other->size(); ++i) {
        if (!isEqual((*this)[i], (*other)[i])) return false;
    }
    return true;
}

bool StringList::isClone(const StringList* other) const {
    return other && other->size() == size() && startsWith(other);
}

Ref<Exception> StringList::isCompare(const StringList* other) const {
    static const char* const FILE = "CoreContainers";
    static const char* const FUNCTION = "isCompare";
    if (!other)
        return Ref<Exception>(new Exception(CoreErrors::INVALID_ARG, "other equals to NULL", FILE,
                                            __LINE__, FUNCTION));
    if (other->size() != size()) {
        StringValue msg = StringValue("string list sizes are different current=") +
                          StringValue(static_cast<unsigned long>(size())) + ", other=" +
                          StringValue(static_cast<unsigned long>(other->size()));
        return Ref<Exception>(new Exception(CoreErrors::INVALID_ARG, msg, FILE, __LINE__, FUNCTION));
    }
    for (uint64_t i = 0; i < size(); ++i) {
        if (!isEqual((*this)[i], (*other)[i])) {
            StringValue msg = StringValue("string names do not match current=") + (*this)[i] +
                              " other=" + (*other)[i];
            return Ref<Exception>(
                new Exception(CoreErrors::INVALID_ARG, msg, FILE, __LINE__, FUNCTION));
        }
    }
    return Ref<Exception>();
}

}  // namespace Core

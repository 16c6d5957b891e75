#include "core/collection/MemberIdList.h"

#include <ostream>
#include <string>

#include "core/collection/StringList.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Utils.h"

namespace Core {

const Type MemberIdList::TYPE("MemberIdList");
const TClass<MemberIdList> MemberIdList::CLASS(MemberIdList::TYPE);

MemberIdList::MemberIdList(StringList* texts) {
    for (uint64_t i = 0; i < texts->size(); ++i) {
        MemberId id;
        id.fromString((*texts)[i]);
        push_back(id);
    }
}

MemberIdList::~MemberIdList() = default;

void MemberIdList::fromString(const StringValue& text) {
    clear();
    const TVector<std::string> tokens = Utils::tokenize(text.str(), ";");
    for (uint64_t i = 0; i < tokens.size(); ++i) {
        MemberId id;
        id.fromString(StringValue(tokens[i]));
        push_back(id);
    }
}

StringValue MemberIdList::toString() const {
    std::string text;
    for (uint64_t i = 0; i < size(); ++i) {
        text += (*this)[i].toString().str();
        text += ';';
    }
    return StringValue(text);
}

bool MemberIdList::isExists(const MemberId& id) const {
    for (uint64_t i = 0; i < size(); ++i)
        if ((*this)[i] == id) return true;
    return false;
}

void MemberIdList::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (uint64_t i = 0; i < size(); ++i) (*this)[i].serialize(encoder);
    encoder.writeEnd();
}

int32_t MemberIdList::deserialize(Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0 || !name ||
        TYPE != Type(name))
        return -1;
    clear();
    while (decoder.peekTag() != TAG_END) {
        MemberId id;
        if (decoder.peekTag() < 0 || id.deserialize(decoder) != 0) return -1;
        push_back(id);
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void MemberIdList::streamOut(std::ostream& out, Format, int indent) const {
    writeIndent(out, indent);
    out << "<MemberIdList>\n";
    for (uint64_t i = 0; i < size(); ++i) {
        writeIndent(out, indent);
        out << "\t<MemberId>" << (*this)[i].toString() << "</MemberId>\n";
    }
    writeIndent(out, indent);
    out << "</MemberIdList>";
}

}  // namespace Core

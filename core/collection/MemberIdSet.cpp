#include "core/collection/MemberIdSet.h"

#include <ostream>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Type MemberIdSet::TYPE("MemberIdSet");
const TClass<MemberIdSet> MemberIdSet::CLASS(MemberIdSet::TYPE);

MemberIdSet::~MemberIdSet() { clear(); }

void MemberIdSet::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (Iter it = begin(); it != end(); ++it) it->serialize(encoder);
    encoder.writeEnd();
}

int32_t MemberIdSet::deserialize(Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0 || !name ||
        TYPE != Type(name))
        return -1;
    clear();
    while (decoder.peekTag() != TAG_END) {
        MemberId id;
        if (decoder.peekTag() < 0 || id.deserialize(decoder) != 0) return -1;
        insert(id);
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void MemberIdSet::streamOut(std::ostream& out, Format, int indent) const {
    writeIndent(out, indent);
    out << "<MemberIdSet>\n";
    for (Iter it = begin(); it != end(); ++it) {
        writeIndent(out, indent);
        out << "\t<MemberId>" << it->toString() << "</MemberId>\n";
    }
    writeIndent(out, indent);
    out << "</MemberIdSet>";
}

}  // namespace Core

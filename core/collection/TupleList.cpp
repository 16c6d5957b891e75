#include "core/collection/TupleList.h"

#include <ostream>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Type TupleList::TYPE("TupleList");
const TClass<TupleList> TupleList::CLASS(TupleList::TYPE);

TupleList::TupleList(TupleDef* def) : m_tupleDef(Ref<TupleDef>::share(def)) {}

// The definition goes first, then the tuples with the vector base.
TupleList::~TupleList() { m_tupleDef.reset(); }

void TupleList::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (uint64_t i = 0; i < size(); ++i) {
        const Tuple* tuple = (*this)[i].get();
        if (tuple)
            tuple->serialize(encoder);
        else
            encoder.writeNone();
    }
    encoder.writeEnd();
}

int32_t TupleList::deserialize(Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0 || !name ||
        TYPE != Type(name))
        return -1;
    for (;;) {
        const int32_t tag = decoder.peekTag();
        if (tag == TAG_END) break;
        if (tag == TYPE_NONE) {
            decoder.readNone();
            push_back(TRef<Tuple>());
        } else if (tag >= TYPE_BOOL && tag <= TAG_OBJECT_HEADER) {
            TRef<Tuple> tuple(new Tuple(m_tupleDef.get()));
            if (tuple->deserialize(decoder) != 0) return -1;
            push_back(tuple);
        } else {
            return -1;  // no byte left, or not a tag
        }
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void TupleList::streamOut(std::ostream& out, Format, int indent) const {
    writeIndent(out, indent);
    out << "<TupleList>\n";
    for (uint64_t i = 0; i < size(); ++i) {
        const Tuple* tuple = (*this)[i].get();
        if (tuple)
            tuple->streamOut(out, FORMAT_EXPANDED, 0);
        else
            out << "NULL";
        out << "\n";
    }
    writeIndent(out, indent);
    out << "</TupleList>";
}

}  // namespace Core

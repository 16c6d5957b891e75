#pragma once

#include <cstdint>
#include <ostream>

#include "core/collection/TComparator.h"
#include "core/collection/THashTable.h"
#include "core/collection/TRbTree.h"
#include "core/collection/TVector.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Object.h"
#include "core/lang/Value.h"

namespace Core {

// Writes one value of a text dump after its opening "<tag": an object with its
// type name and its own nested dump (at nestedIndent, the closing tag after
// closeIndent tabs), a null object as type "NULL"/>, anything else on the
// same line. No line end after the closing tag.
void streamOutTaggedValue(std::ostream& out, const Value& value, const char* tag, Format format,
                          int closeIndent, int nestedIndent);

// Reads an object header that must name type; 0 or -1.
int32_t readTypedHeader(const Type& type, Decoder& decoder);

// The work shared by the concrete collections over their template container
// C (TVector, THashSet or TSet of values).
template <class C>
class CollectionFunc {
public:
    // Header, each element in iteration order, end.
    static void serialize(const Type& type, const C& container, Encoder& encoder) {
        encoder.writeObjectHeader(type.getName());
        for (const Value& v : container) v.serialize(encoder);
        encoder.writeEnd();
    }

    // Adds what it reads to what the container holds: sets insert (a repeated
    // element replaces the earlier one), vectors append. Elements read before
    // a failure stay.
    static int32_t deserialize(const Type& type, C& container, Decoder& decoder) {
        if (readTypedHeader(type, decoder) != 0) return -1;
        while (decoder.peekTag() != TAG_END) {
            Value v;
            if (v.deserialize(decoder, true) != 0) return -1;
            add(container, v);
        }
        return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
    }

    static void streamOut(const Type& type, const C& container, std::ostream& out, Format format,
                          int indent) {
        writeIndent(out, indent);
        out << '<' << type.getName() << ">\n";
        for (const Value& v : container) {
            writeIndent(out, indent);
            out << "\t<value";
            streamOutTaggedValue(out, v, "value", format, indent + 1, indent + 2);
            out << '\n';
        }
        writeIndent(out, indent);
        out << "</" << type.getName() << '>';
    }

    // Order-independent: the wrapping sum of the elements' key hashes. The
    // seed is not used.
    static uint64_t hash(const C& container, uint64_t /*seed*/) {
        uint64_t h = 0;
        for (const Value& v : container) h += TComparator<Value>::hash(v);
        return h;
    }

    static void copy(const C& source, C& target) {
        for (const Value& v : source) add(target, v);
    }

private:
    static void add(TVector<Value>& c, const Value& v) { c.push_back(v); }
    static void add(THashSet<Value>& c, const Value& v) { c.insert(v); }
    static void add(TSet<Value>& c, const Value& v) { c.insert(v); }
};

}  // namespace Core

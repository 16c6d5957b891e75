#pragma once

#include <cstdint>
#include <ostream>

#include "core/collection/CollectionFunc.h"
#include "core/collection/TComparator.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Object.h"
#include "core/lang/Value.h"

namespace Core {

// The work shared by the concrete maps over their template container M
// (THashMap or TMap from values to values).
template <class M>
class MapFunc {
public:
    // Header, key and value of each entry in iteration order, end. A value
    // holding a null object goes out as none (Value::serialize does that).
    static void serialize(const Type& type, const M& map, Encoder& encoder) {
        encoder.writeObjectHeader(type.getName());
        for (auto it = map.begin(); it != map.end(); ++it) {
            it.key().serialize(encoder);
            it.value().serialize(encoder);
        }
        encoder.writeEnd();
    }

    // Adds what it reads (a repeated key keeps the last value); entries read
    // before a failure stay. A key must be followed by its value: a key at
    // the object's end fails.
    static int32_t deserialize(const Type& type, M& map, Decoder& decoder) {
        if (readTypedHeader(type, decoder) != 0) return -1;
        while (decoder.peekTag() != TAG_END) {
            Value key;
            if (key.deserialize(decoder, true) != 0) return -1;
            int32_t tag = decoder.peekTag();
            if (tag > TAG_END) return -1;
            Value value;
            if (tag == TYPE_NONE) {
                if (decoder.readNone() != 0) return -1;
            } else if (value.deserialize(decoder, true) != 0) {
                return -1;
            }
            map.insert(key, value);
        }
        return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
    }

    static void streamOut(const Type& type, const M& map, std::ostream& out, Format format,
                          int indent) {
        writeIndent(out, indent);
        out << '<' << type.getName() << ">\n";
        for (auto it = map.begin(); it != map.end(); ++it) {
            writeIndent(out, indent);
            out << "\t<pair>\n";
            writeIndent(out, indent);
            out << "\t\t<key";
            streamOutTaggedValue(out, it.key(), "key", format, indent + 2, indent + 3);
            out << '\n';
            writeIndent(out, indent);
            out << "\t\t<value";
            streamOutTaggedValue(out, it.value(), "value", format, indent + 2, indent + 3);
            out << '\n';
            writeIndent(out, indent);
            out << "\t</pair>\n";
        }
        writeIndent(out, indent);
        out << "</" << type.getName() << '>';
    }

    // Order-independent: the wrapping sum of key and value key hashes over all
    // entries. The seed is not used.
    static uint64_t hash(const M& map, uint64_t /*seed*/) {
        uint64_t h = 0;
        for (auto it = map.begin(); it != map.end(); ++it)
            h += TComparator<Value>::hash(it.key()) + TComparator<Value>::hash(it.value());
        return h;
    }

    static void copy(const M& source, M& target) {
        for (auto it = source.begin(); it != source.end(); ++it) target.insert(it.key(), it.value());
    }
};

}  // namespace Core

#pragma once

#include <cstdint>
#include <utility>

#include "core/lang/BasicType.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

namespace Core {
class ResourceId;
}

// The member reads and writes the entry, lock and transaction records share,
// so each record reads a missing, optional or unknown member the same way.
class EntryCodec {
public:
    // The object header of type; -1 when the bytes hold anything else.
    static int32_t readHeader(Core::Decoder& decoder, const Core::Type& type);

    // A member missing at the end of the object (an end item) keeps the
    // field's value; a present one replaces it.
    template <class T>
    static int32_t readKept(Core::Decoder& decoder, int32_t (Core::Decoder::*read)(T&), T& field) {
        const bool present = decoder.peekTag() != Core::TAG_END;
        T value{};
        if ((decoder.*read)(value) != 0) return -1;
        if (present) field = value;
        return 0;
    }

    // An enumerated state travelling as int32, kept when missing.
    template <class E>
    static int32_t readState(Core::Decoder& decoder, E& field) {
        int32_t code = static_cast<int32_t>(field);
        if (readKept(decoder, &Core::Decoder::readInt32, code) != 0) return -1;
        field = static_cast<E>(code);
        return 0;
    }

    // None (tag 0) gives null; anything else must be an object of class T,
    // read into the new object make() gives (never into the one held, which
    // may be shared). The field changes only when the read succeeds.
    template <class T, class Make>
    static int32_t readOptional(Core::Decoder& decoder, Core::Ref<T>& field, Make make) {
        if (decoder.peekTag() == Core::TYPE_NONE) {
            if (decoder.readNone() != 0) return -1;
            field = nullptr;
            return 0;
        }
        Core::Ref<T> object = make();
        if (!object || object->deserialize(decoder) != 0) return -1;
        field = std::move(object);
        return 0;
    }

    template <class T>
    static int32_t readOptional(Core::Decoder& decoder, Core::Ref<T>& field) {
        return readOptional(decoder, field, [] { return Core::Ref<T>(new T()); });
    }

    // A request id that may travel as none: the field is then an empty id.
    static int32_t readRequestId(Core::Decoder& decoder, Core::Ref<Core::ResourceId>& field);

    // The object, or none for null.
    static void writeOptional(Core::Encoder& encoder, const Core::Object* object);
};

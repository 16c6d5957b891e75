#pragma once

#include <cstdint>
#include <vector>

#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/Value.h"

namespace Core {

class Tuple;

// Builds tuple images field by field, by position, for one tuple definition.
// Tuple::fromMap and the sub-tuple copies build through it; callers that know
// their field positions set values directly and skip the name lookups and the
// map. A builder is reused: build() leaves the values set, reset() clears them.
//
// Typed setters on a field of exactly that type (not encrypted) write the slot
// bytes at once; any other field goes through set(pos, Value), which casts,
// encrypts and refuses exactly as fromMap does. Text and bytes given by
// pointer are not copied until build(): they must live until then.
class TupleBuilder {
public:
    // Takes a reference of its own to def (which must be built).
    explicit TupleBuilder(TupleDef* def);
    ~TupleBuilder();
    TupleBuilder(const TupleBuilder&) = delete;
    TupleBuilder& operator=(const TupleBuilder&) = delete;

    TupleDef* getTupleDef() const { return m_def.get(); }
    // Every field absent again.
    void reset();

    // The value for the field at pos; none makes the field absent. Errors
    // name the field as fromMap's do; with keyOnly an encrypted field is
    // refused like a key field. A position past the definition is ignored.
    Ref<Exception> set(uint32_t pos, const Value& value, bool keyOnly = false);

    Ref<Exception> setBool(uint32_t pos, bool v);
    Ref<Exception> setInt8(uint32_t pos, int8_t v);
    Ref<Exception> setInt16(uint32_t pos, int16_t v);
    Ref<Exception> setInt32(uint32_t pos, int32_t v);
    Ref<Exception> setInt64(uint32_t pos, int64_t v);
    Ref<Exception> setUint8(uint32_t pos, uint8_t v);
    Ref<Exception> setUint16(uint32_t pos, uint16_t v);
    Ref<Exception> setUint32(uint32_t pos, uint32_t v);
    Ref<Exception> setUint64(uint32_t pos, uint64_t v);
    Ref<Exception> setFloat(uint32_t pos, float v);
    Ref<Exception> setDouble(uint32_t pos, double v);
    // length bytes of text, without a terminator (the image adds one).
    Ref<Exception> setString(uint32_t pos, const char* text, uint32_t length);
    Ref<Exception> setBlob(uint32_t pos, const char* data, uint32_t length);
    // Parts as DateTime holds them (month from 0, -1 for unset); checked as
    // DateTime::initialize checks them.
    Ref<Exception> setDateTime(uint32_t pos, int year, int month, int day, int hour, int minute,
                               int second, int millis);

    // A field copied as another image of the same definition stores it: the
    // slot bytes and, for blob, string and encrypted fields, length variable
    // bytes at var.
    void setRaw(uint32_t pos, const char* slot, const char* var, uint64_t length);

    // Writes the image into tuple (which must use this definition), replacing
    // its image; on failure the tuple keeps the old one.
    Ref<Exception> build(Tuple* tuple) const;

private:
    friend class Tuple;

    // set, with its frames named after the function the caller reports as.
    Ref<Exception> set(uint32_t pos, const Value& value, bool keyOnly, const char* function);

    struct Entry {
        Value value;  // keeps set(Value) bytes alive
        const char* var = nullptr;
        uint64_t length = 0;  // variable bytes, terminator included
        int32_t slotType = 0;
        bool present = false;
        bool addNul = false;  // the string's terminator is written by build
        // The field's own type when the typed setters may write its slot
        // directly (a plain field at its own position), else -1.
        int32_t directType = -1;
        char fixed[9] = {};
    };

    // The entry of a field of exactly that type, or null when the field
    // needs the general path (other type, encrypted, unknown position).
    Entry* direct(uint32_t pos, int32_t type);
    Ref<Exception> general(uint32_t pos, const Value& value);

    Ref<TupleDef> m_def;
    std::vector<Entry> m_entries;
};

}  // namespace Core

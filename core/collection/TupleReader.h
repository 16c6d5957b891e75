#pragma once

#include <cstdint>

#include "core/collection/FieldDef.h"
#include "core/collection/FieldDefList.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/Value.h"

namespace Core {

class Tuple;
class TupleDef;

// Reads the fields of one tuple by position, in place. The slot of every
// present field is found in one walk of the bitmap when the reader is made;
// after that each read is a lookup. Typed reads give the value itself, and
// strings and blobs as views into the image, so a caller that only reads
// makes no objects. The tuple must outlive the reader and not change under it.
class TupleReader {
public:
    // The parts of a date-time as DateTime holds them (month from 0, -1 unset).
    struct Date {
        int16_t year;
        int8_t month;
        int8_t day;
        int8_t hour;
        int8_t minute;
        int8_t second;
        int16_t millis;
    };

    explicit TupleReader(const Tuple* tuple);
    // Reads an image where it lies (a received buffer, say) without making a
    // tuple. The image is checked against def as Tuple::checkImage checks it,
    // in the same walk that finds the slots; a malformed image reads as all
    // absent and getError() says why.
    TupleReader(const char* image, uint32_t size, const TupleDef* def);

    // Null, or why the image given to the constructor was refused.
    const Ref<Exception>& getError() const { return m_error; }
    ~TupleReader();
    TupleReader(const TupleReader&) = delete;
    TupleReader& operator=(const TupleReader&) = delete;

    uint32_t getFieldCount() const { return m_count; }
    bool isPresent(uint32_t pos) const { return pos < m_count && m_slots[pos] != ABSENT; }
    // The slot of a present field in the image, or null.
    const char* getSlot(uint32_t pos) const;

    // Each typed read is true when the field is present, not encrypted and
    // of exactly that type, and leaves v alone otherwise.
    bool getBool(uint32_t pos, bool& v) const;
    bool getInt8(uint32_t pos, int8_t& v) const;
    bool getInt16(uint32_t pos, int16_t& v) const;
    bool getInt32(uint32_t pos, int32_t& v) const;
    bool getInt64(uint32_t pos, int64_t& v) const;
    bool getUint8(uint32_t pos, uint8_t& v) const;
    bool getUint16(uint32_t pos, uint16_t& v) const;
    bool getUint32(uint32_t pos, uint32_t& v) const;
    bool getUint64(uint32_t pos, uint64_t& v) const;
    bool getFloat(uint32_t pos, float& v) const;
    bool getDouble(uint32_t pos, double& v) const;
    // The text without its terminator, pointing into the image.
    bool getString(uint32_t pos, const char*& text, uint32_t& length) const;
    bool getBlob(uint32_t pos, const char*& data, uint32_t& length) const;
    // False also where getValueByPos would give none (parts a DateTime refuses).
    bool getDateTime(uint32_t pos, Date& v) const;

    // The value as Tuple::getValueByPos gives it (a new object for strings,
    // blobs, dates and encrypted fields).
    Value getValue(uint32_t pos) const;

private:
    static constexpr uint32_t ABSENT = 0xFFFFFFFFu;
    static constexpr uint32_t INLINE_FIELDS = 32;

    // The slot of a present, unencrypted field of that type, or null.
    const char* typed(uint32_t pos, int32_t type) const {
        if (!isPresent(pos)) return nullptr;
        const FieldDef* field = (*m_fields)[pos].get();
        if (field->getType() != type || field->isEncrypted()) return nullptr;
        return m_image + m_slots[pos];
    }

    void index();

    const TupleDef* m_def;
    const char* m_image;
    uint32_t m_imageSize;
    const FieldDefList* m_fields;
    uint32_t m_count;
    // m_inline, m_owned, or the definition's full layout when every field
    // is present.
    const uint32_t* m_slots;
    uint32_t* m_owned = nullptr;
    uint32_t m_inline[INLINE_FIELDS];
    Ref<Exception> m_error;
};

}  // namespace Core

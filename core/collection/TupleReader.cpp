#include "core/collection/TupleReader.h"

#include <cstring>

#include "core/lang/BigEndian.h"
#include "core/collection/FieldDefList.h"
#include "core/collection/Tuple.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/DateTime.h"

namespace Core {

namespace {

const uint32_t HEADER_SIZE = 8;

uint16_t get16(const char* p) { return BigEndian::read16(p); }
uint32_t get32(const char* p) { return BigEndian::read32(p); }
uint64_t get64(const char* p) { return BigEndian::read64(p); }

}  // namespace

TupleReader::TupleReader(const Tuple* tuple)
    : m_def(tuple ? tuple->getTupleDef() : nullptr),
      m_image(tuple ? tuple->getImage() : nullptr),
      m_imageSize(tuple ? tuple->getImageSize() : 0),
      m_fields(nullptr),
      m_count(0),
      m_slots(m_inline) {
    index();
}

TupleReader::TupleReader(const char* image, uint32_t size, const TupleDef* def)
    : m_def(def), m_image(image), m_imageSize(size), m_fields(nullptr), m_count(0), m_slots(m_inline) {
    uint32_t count = 0;
    uint32_t* slots = m_inline;
    const TupleDef::FullLayout* layout = nullptr;
    if (image && def && size >= HEADER_SIZE) {
        const uint64_t n = get32(image + 4);
        const uint64_t fields = def->getFieldCount();
        // More fields than the definition fails the check before the walk.
        count = static_cast<uint32_t>(n < fields ? n : fields);
        if (HEADER_SIZE + (n + 7) / 8 <= size)
            layout = Tuple::fullLayoutOf(image, static_cast<uint32_t>(n), def);
        if (!layout) {
            if (count > INLINE_FIELDS) slots = m_owned = new uint32_t[count];
            for (uint32_t pos = 0; pos < count; ++pos) slots[pos] = ABSENT;
        }
    }
    if (!def) {
        m_error = XQ_ERROR(CoreErrors::NULL_OBJECT, "no tuple definition to read the image with");
        return;
    }
    m_error = Tuple::checkImage(image, size, def, layout ? nullptr : slots);
    if (m_error) return;
    m_slots = layout ? layout->slots.data() : slots;
    m_fields = def->getFieldDefList();
    m_count = count;
}

void TupleReader::index() {
    if (!m_image || !m_def || m_imageSize < HEADER_SIZE) return;
    m_fields = m_def->getFieldDefList();
    const uint64_t fieldCount = m_fields->size();
    const uint32_t n = get32(m_image + 4);
    const uint64_t bitmapBytes = (uint64_t(n) + 7) / 8;
    if (HEADER_SIZE + bitmapBytes > m_imageSize) return;
    // Fields past the definition cannot be read; past the image's count
    // they are absent.
    m_count = static_cast<uint32_t>(fieldCount < n ? fieldCount : n);
    const TupleDef::FullLayout* layout = Tuple::fullLayoutOf(m_image, n, m_def);
    if (layout && layout->slotsEnd <= m_imageSize) {
        m_slots = layout->slots.data();
        return;
    }
    uint32_t* slots = m_inline;
    if (m_count > INLINE_FIELDS) slots = m_owned = new uint32_t[m_count];
    m_slots = slots;
    uint64_t offset = HEADER_SIZE + bitmapBytes;
    const unsigned char* bitmap = reinterpret_cast<const unsigned char*>(m_image + HEADER_SIZE);
    for (uint32_t pos = 0; pos < m_count; ++pos) {
        if (!((bitmap[pos / 8] >> (pos % 8)) & 1)) {
            slots[pos] = ABSENT;
            continue;
        }
        const FieldDef* field = (*m_fields)[pos].get();
        const uint32_t size = Tuple::slotSize(field);
        // Images are checked when they arrive; this only guards a definition
        // that does not match the image it is read with.
        slots[pos] = field && offset + size <= m_imageSize ? static_cast<uint32_t>(offset) : ABSENT;
        offset += size;
    }
}

TupleReader::~TupleReader() {
    delete[] m_owned;
}

const char* TupleReader::getSlot(uint32_t pos) const {
    return isPresent(pos) ? m_image + m_slots[pos] : nullptr;
}

#define XQ_TUPLE_READ(NAME, CTYPE, FIELD, EXPR)             \
    bool TupleReader::NAME(uint32_t pos, CTYPE& v) const {  \
        const char* p = typed(pos, FieldDef::FIELD);        \
        if (!p) return false;                               \
        v = EXPR;                                           \
        return true;                                        \
    }

XQ_TUPLE_READ(getBool, bool, FIELD_BOOL, p[0] != 0)
XQ_TUPLE_READ(getInt8, int8_t, FIELD_CHAR, static_cast<int8_t>(p[0]))
XQ_TUPLE_READ(getInt16, int16_t, FIELD_SHORT, static_cast<int16_t>(get16(p)))
XQ_TUPLE_READ(getInt32, int32_t, FIELD_INTEGER, static_cast<int32_t>(get32(p)))
XQ_TUPLE_READ(getInt64, int64_t, FIELD_LONG, static_cast<int64_t>(get64(p)))
XQ_TUPLE_READ(getUint8, uint8_t, FIELD_UINT8, static_cast<uint8_t>(p[0]))
XQ_TUPLE_READ(getUint16, uint16_t, FIELD_UINT16, get16(p))
XQ_TUPLE_READ(getUint32, uint32_t, FIELD_UINT32, get32(p))
XQ_TUPLE_READ(getUint64, uint64_t, FIELD_UINT64, get64(p))

#undef XQ_TUPLE_READ

bool TupleReader::getFloat(uint32_t pos, float& v) const {
    const char* p = typed(pos, FieldDef::FIELD_FLOAT);
    if (!p) return false;
    const uint32_t bits = get32(p);
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

bool TupleReader::getDouble(uint32_t pos, double& v) const {
    const char* p = typed(pos, FieldDef::FIELD_DOUBLE);
    if (!p) return false;
    const uint64_t bits = get64(p);
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

bool TupleReader::getString(uint32_t pos, const char*& text, uint32_t& length) const {
    const char* p = typed(pos, FieldDef::FIELD_STRING);
    if (!p) return false;
    const uint64_t offset = get32(p);
    const uint64_t stored = get32(p + 4);
    if (offset + stored > m_imageSize) return false;
    const size_t n = strnlen(m_image + offset, stored);
    if (n == stored) return false;  // unterminated: refused on arrival
    text = m_image + offset;
    length = static_cast<uint32_t>(n);
    return true;
}

bool TupleReader::getBlob(uint32_t pos, const char*& data, uint32_t& length) const {
    const char* p = typed(pos, FieldDef::FIELD_BLOB);
    if (!p) return false;
    const uint64_t offset = get32(p);
    const uint64_t stored = get32(p + 4);
    if (offset + stored > m_imageSize) return false;
    data = m_image + offset;
    length = static_cast<uint32_t>(stored);
    return true;
}

bool TupleReader::getDateTime(uint32_t pos, Date& v) const {
    const char* p = typed(pos, FieldDef::FIELD_DATETIME);
    if (!p) return false;
    Date d;
    d.year = static_cast<int16_t>(get16(p));
    d.month = static_cast<int8_t>(p[2]);
    d.day = static_cast<int8_t>(p[3]);
    d.hour = static_cast<int8_t>(p[4]);
    d.minute = static_cast<int8_t>(p[5]);
    d.second = static_cast<int8_t>(p[6]);
    d.millis = static_cast<int16_t>(get16(p + 7));
    if (!DateTime::isDateValid(d.year, d.month, d.day) ||
        !DateTime::isTimeValid(d.hour, d.minute, d.second) || d.millis < -1 || d.millis > 999)
        return false;
    v = d;
    return true;
}

Value TupleReader::getValue(uint32_t pos) const {
    if (!isPresent(pos)) return Value();
    const FieldDef* field = (*m_fields)[pos].get();
    Ref<Exception> err;
    Value value = Tuple::valueAt(m_image, m_imageSize, m_def, field, m_slots[pos], &err);
    if (err) Tuple::logDecryptFailure(err.get(), field, __LINE__, __func__);
    return value;
}

}  // namespace Core

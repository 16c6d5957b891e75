#include "core/collection/Tuple.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/algorithms/Lookup3.h"
#include "core/lang/Cast.h"
#include "core/collection/FieldDefList.h"
#include "core/collection/Map.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleBuilder.h"
#include "core/lang/BigEndian.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/DateTime.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/system/Log.h"

namespace Core {

const Type Tuple::TYPE("Tuple");
const TClass<Tuple> Tuple::CLASS(Tuple::TYPE);

const int32_t Tuple::m_sizeTable[16] = {0, 1, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 8, 8, 8, 9};

namespace {

const uint32_t HEADER_SIZE = 8;
const uint32_t VAR_SLOT_SIZE = 8;

uint16_t get16(const char* p) { return BigEndian::read16(p); }
uint32_t get32(const char* p) { return BigEndian::read32(p); }
uint64_t get64(const char* p) { return BigEndian::read64(p); }

// The field name that a string value holds, sharing its text.
StringValue nameOf(const Value& value) { return StringValue(Ref<String>::share(value.getString())); }

bool isVarType(int32_t type) { return type == FieldDef::FIELD_BLOB || type == FieldDef::FIELD_STRING; }

// The slot type a field is written with: encrypted fields hold a blob.
int32_t slotTypeOf(const FieldDef* field) {
    return field->isEncrypted() ? static_cast<int32_t>(FieldDef::FIELD_BLOB) : field->getType();
}

// Calls f(position) for every set bit of the bitmap below limit, in order.
template <class F>
void forEachPresent(const char* bitmap, uint64_t limit, F f) {
    for (uint64_t byte = 0; byte * 8 < limit; ++byte) {
        unsigned bits = static_cast<unsigned char>(bitmap[byte]);
        uint64_t left = limit - byte * 8;
        if (left < 8) bits &= (1u << left) - 1;
        while (bits) {
            f(static_cast<uint32_t>(byte * 8 + __builtin_ctz(bits)));
            bits &= bits - 1;
        }
    }
}

}  // namespace

Tuple::Tuple() : m_image(nullptr), m_imageSize(0) {}

Tuple::Tuple(TupleDef* def) : m_tupleDef(Ref<TupleDef>::share(def)), m_image(nullptr), m_imageSize(0) {}

Tuple::~Tuple() { std::free(m_image); }

const Type& Tuple::getCommonType() const { return TYPE; }

void Tuple::replaceImage(char* image, uint32_t size) {
    std::free(m_image);
    m_image = image;
    m_imageSize = size;
}

Ref<Exception> Tuple::setTupleDef(TupleDef* def) {
    if (m_image && def) {
        Ref<Exception> err = checkImage(m_image, m_imageSize, def);
        if (err) return XQ_TRACE(err);
    }
    m_tupleDef = Ref<TupleDef>::share(def);
    return nullptr;
}

// ---- image checks ----------------------------------------------------------

namespace {

// Whether a field's slot can hold a value (an encrypted field holds a blob).
bool holdsValue(const FieldDef* field) {
    if (!field) return false;
    const int32_t type = field->getType();
    return field->isEncrypted() ||
           (type > FieldDef::FIELD_NONE && type != 12 && type <= FieldDef::FIELD_DATETIME);
}

// Why the string or blob slot of field pos (at offset slot) is malformed,
// or empty when its bytes lie in the variable area and a string is
// terminated within them.
std::string varSlotProblem(const char* image, uint64_t size, uint64_t varStart, uint32_t pos,
                           uint64_t slot, bool string) {
    const uint64_t offset = get32(image + slot);
    const uint64_t length = get32(image + slot + 4);
    if (offset < varStart || offset + length > size)
        return "tuple image field " + std::to_string(pos) + " points at bytes " +
               std::to_string(offset) + " to " + std::to_string(offset + length) +
               " outside its variable area";
    if (string && (length == 0 || !std::memchr(image + offset, 0, length)))
        return "tuple image string field " + std::to_string(pos) +
               " is not terminated within its length";
    return std::string();
}

std::string slotsBeyond(uint64_t end, uint64_t size) {
    return "tuple image slots end at " + std::to_string(end) + " beyond its " +
           std::to_string(size) + " bytes";
}

}  // namespace

std::unique_ptr<const TupleDef::FullLayout> Tuple::makeFullLayout(const TupleDef* def) {
    const FieldDefList* fields = def->getFieldDefList();
    const uint64_t n = fields->size();
    if (n == 0 || n > 0xFFFFu) return nullptr;
    auto layout = std::make_unique<TupleDef::FullLayout>();
    layout->fieldCount = static_cast<uint32_t>(n);
    layout->slots.resize(n);
    uint32_t end = HEADER_SIZE + static_cast<uint32_t>((n + 7) / 8);
    for (uint32_t pos = 0; pos < n; ++pos) {
        const FieldDef* field = (*fields)[pos].get();
        if (!holdsValue(field)) return nullptr;
        const int32_t slotType = slotTypeOf(field);
        if (isVarType(slotType)) layout->vars.push_back({pos, slotType == FieldDef::FIELD_STRING});
        layout->slots[pos] = end;
        end += slotSize(field);
    }
    layout->slotsEnd = end;
    return layout;
}

const TupleDef::FullLayout* Tuple::fullLayoutOf(const char* image, uint32_t n, const TupleDef* def) {
    const TupleDef::FullLayout* layout = def->getFullLayout();
    if (!layout || layout->fieldCount != n) return nullptr;
    const unsigned char* bitmap = reinterpret_cast<const unsigned char*>(image + HEADER_SIZE);
    const uint32_t whole = n / 8;
    for (uint32_t i = 0; i < whole; ++i)
        if (bitmap[i] != 0xFF) return nullptr;
    if (n % 8 != 0 && bitmap[whole] != (1u << (n % 8)) - 1) return nullptr;
    return layout;
}

Ref<Exception> Tuple::checkImage(const char* image, uint64_t size, const TupleDef* def) {
    return checkImage(image, size, def, nullptr);
}

Ref<Exception> Tuple::checkImage(const char* image, uint64_t size, const TupleDef* def,
                                 uint32_t* slots) {
    const StringValue& code = CoreErrors::DESERIALIZE_FAILURE;
    if (!image || size < HEADER_SIZE)
        return XQ_ERROR(code, StringValue("tuple image of " + std::to_string(size) +
                                          " bytes is shorter than its header"));
    const uint32_t n = get32(image + 4);
    const uint64_t bitmap = (static_cast<uint64_t>(n) + 7) / 8;
    const uint64_t header = HEADER_SIZE + bitmap;
    if (header > size)
        return XQ_ERROR(code, StringValue("tuple image of " + std::to_string(size) +
                                          " bytes is shorter than the bitmap of " +
                                          std::to_string(n) + " fields"));
    if (n % 8 != 0) {
        const unsigned last = static_cast<unsigned char>(image[header - 1]);
        if (last & ~((1u << (n % 8)) - 1))
            return XQ_ERROR(code, StringValue("tuple image has presence bits beyond its " +
                                              std::to_string(n) + " fields"));
    }
    if (!def) return nullptr;

    const FieldDefList* fields = def->getFieldDefList();
    if (n > fields->size())
        return XQ_ERROR(code, StringValue("tuple image has " + std::to_string(n) +
                                          " fields, its definition " +
                                          std::to_string(fields->size())));

    if (const TupleDef::FullLayout* layout = fullLayoutOf(image, n, def)) {
        // Every field present: the slots are where the definition says, and
        // only the variable slots need a look, as in the walk below.
        if (layout->slotsEnd > size) return XQ_ERROR(code, StringValue(slotsBeyond(layout->slotsEnd, size)));
        for (const TupleDef::FullLayout::VarSlot& var : layout->vars) {
            std::string bad = varSlotProblem(image, size, layout->slotsEnd, var.pos,
                                             layout->slots[var.pos], var.string);
            if (!bad.empty()) return XQ_ERROR(code, StringValue(bad));
        }
        if (slots) std::memcpy(slots, layout->slots.data(), sizeof(uint32_t) * n);
        return nullptr;
    }

    // One walk over the slots: their end is where the variable area begins,
    // so the variable slots are noted on the way and checked after it.
    struct VarSlot {
        uint32_t pos;
        uint32_t slot;
        bool string;
    };
    VarSlot varSlots[32];
    uint32_t varCount = 0;
    bool varOverflow = false;
    uint64_t end = header;
    std::string bad;
    forEachPresent(image + HEADER_SIZE, n, [&](uint32_t pos) {
        const FieldDef* field = (*fields)[pos].get();
        if (!holdsValue(field)) {
            if (bad.empty())
                bad = "tuple image holds field " + std::to_string(pos) +
                      " whose type cannot hold a value";
            return;
        }
        const int32_t slotType = slotTypeOf(field);
        if (isVarType(slotType)) {
            if (varCount < sizeof varSlots / sizeof varSlots[0])
                varSlots[varCount++] = {pos, static_cast<uint32_t>(end),
                                        slotType == FieldDef::FIELD_STRING};
            else
                varOverflow = true;
        }
        if (slots) slots[pos] = static_cast<uint32_t>(end);
        end += slotSize(field);
    });
    if (!bad.empty()) return XQ_ERROR(code, StringValue(bad));
    if (end > size) return XQ_ERROR(code, StringValue(slotsBeyond(end, size)));

    const uint64_t varStart = end;
    auto checkVar = [&](uint32_t pos, uint64_t slot, bool string) {
        bad = varSlotProblem(image, size, varStart, pos, slot, string);
    };
    if (!varOverflow) {
        for (uint32_t i = 0; i < varCount && bad.empty(); ++i)
            checkVar(varSlots[i].pos, varSlots[i].slot, varSlots[i].string);
    } else {
        uint64_t slot = header;
        forEachPresent(image + HEADER_SIZE, n, [&](uint32_t pos) {
            const FieldDef* field = (*fields)[pos].get();
            const int32_t type = slotTypeOf(field);
            if (isVarType(type) && bad.empty())
                checkVar(pos, slot, type == FieldDef::FIELD_STRING);
            slot += slotSize(field);
        });
    }
    if (!bad.empty()) return XQ_ERROR(code, StringValue(bad));
    return nullptr;
}

// ---- header and bitmap -----------------------------------------------------

uint32_t Tuple::getVersion() const { return m_image ? get32(m_image) : 0; }

uint32_t Tuple::getFieldCount() const { return m_image ? get32(m_image + 4) : 0; }

uint32_t Tuple::bitmapBytes() const {
    return m_image ? static_cast<uint32_t>((static_cast<uint64_t>(get32(m_image + 4)) + 7) / 8) : 0;
}

bool Tuple::isPresent(uint32_t pos) const {
    if (!m_image || pos == NO_POS || static_cast<uint64_t>(pos) >= uint64_t(bitmapBytes()) * 8)
        return false;
    return (static_cast<unsigned char>(m_image[HEADER_SIZE + pos / 8]) >> (pos % 8)) & 1;
}

uint64_t Tuple::size() const {
    uint64_t count = 0;
    const uint32_t bytes = bitmapBytes();
    for (uint32_t i = 0; i < bytes; ++i)
        count += __builtin_popcount(static_cast<unsigned char>(m_image[HEADER_SIZE + i]));
    return count;
}

uint32_t Tuple::getBodyPos(uint32_t pos) const {
    if (!m_image) return 0;
    const uint32_t bytes = bitmapBytes();
    uint64_t offset = HEADER_SIZE + uint64_t(bytes);
    const FieldDefList* fields = m_tupleDef ? m_tupleDef->getFieldDefList() : nullptr;
    if (!fields) return static_cast<uint32_t>(offset);
    if (const TupleDef::FullLayout* layout = fullLayoutOf(m_image, get32(m_image + 4), m_tupleDef.get()))
        return pos < layout->fieldCount ? layout->slots[pos] : layout->slotsEnd;
    uint64_t limit = uint64_t(bytes) * 8;
    if (pos < limit) limit = pos;
    const uint64_t count = fields->size();
    forEachPresent(m_image + HEADER_SIZE, limit, [&](uint32_t i) {
        if (i < count) offset += slotSize((*fields)[i].get());
    });
    return static_cast<uint32_t>(offset);
}

const char* Tuple::getDataByPos(uint32_t pos) const {
    return isPresent(pos) ? m_image + getBodyPos(pos) : nullptr;
}

char* Tuple::getDataByPos(uint32_t pos) { return isPresent(pos) ? m_image + getBodyPos(pos) : nullptr; }

const char* Tuple::getDataByName(const StringValue& name) const {
    return m_tupleDef ? getDataByPos(m_tupleDef->getFieldPos(name)) : nullptr;
}

bool Tuple::isExist(const Value& field) const {
    if (field.getType() == TYPE_UINT32) return isPresent(field.getUint32());
    if (field.getType() == TYPE_STRING && m_tupleDef) {
        const uint32_t pos = m_tupleDef->getFieldPos(nameOf(field));
        return isPresent(pos);
    }
    return false;
}

TPair<Tuple*, uint32_t> Tuple::find(const Value& field) {
    uint32_t pos = NO_POS;
    if (field.getType() == TYPE_UINT32)
        pos = field.getUint32();
    else if (field.getType() == TYPE_STRING && m_tupleDef)
        pos = m_tupleDef->getFieldPos(nameOf(field));
    return TPair<Tuple*, uint32_t>(this, pos);
}

// ---- reading ---------------------------------------------------------------

Value Tuple::getValueByPos(uint32_t pos) const {
    if (!isPresent(pos) || !m_tupleDef) return Value();
    const FieldDef* field = m_tupleDef->getFieldDef(pos);
    if (!field) return Value();
    Ref<Exception> err;
    Value value = valueAt(m_image, m_imageSize, m_tupleDef.get(), field, getBodyPos(pos), &err);
    if (err) logDecryptFailure(err.get(), field, __LINE__, __func__);
    return value;
}

Value Tuple::valueAt(const char* image, uint32_t imageSize, const TupleDef* def,
                     const FieldDef* field, uint64_t slot, Ref<Exception>* decryptError) {
    const int32_t type = slotTypeOf(field);
    // Images are checked when they arrive; the bounds here only guard against
    // a definition that does not match the image it is read with.
    const uint64_t size = type >= 0 && type < 16 ? uint64_t(m_sizeTable[type]) : 0;
    if (slot + size > imageSize) return Value();
    const char* p = image + slot;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);

    if (isVarType(type)) {
        const uint64_t offset = get32(p);
        const uint64_t length = get32(p + 4);
        if (offset + length > imageSize) return Value();
        const char* data = image + offset;
        if (field->isEncrypted()) {
            Ref<Blob> secured(new Blob(data, length));
            Value out;
            SecurityProvider* provider = def ? def->getSecurityProvider() : nullptr;
            Ref<Exception> err =
                provider ? provider->decryptValue(Value(secured), out, false) : Ref<Exception>();
            if (err) {
                if (decryptError) *decryptError = err;
                return Value();
            }
            return out;
        }
        if (type == FieldDef::FIELD_BLOB) return Value(Ref<Blob>(new Blob(data, length)));
        const size_t n = strnlen(data, length);
        if (n == length) return Value();  // unterminated: refused on arrival
        return Value(Ref<String>(new String(data, n + 1)));
    }

    switch (type) {
        case FieldDef::FIELD_BOOL: return Value(u[0] != 0);
        case FieldDef::FIELD_CHAR: return Value(static_cast<signed char>(u[0]));
        case FieldDef::FIELD_SHORT: return Value(static_cast<short>(get16(p)));
        case FieldDef::FIELD_INTEGER: return Value(static_cast<int>(get32(p)));
        case FieldDef::FIELD_LONG: return Value(static_cast<long>(get64(p)));
        case FieldDef::FIELD_UINT8: return Value(static_cast<unsigned char>(u[0]));
        case FieldDef::FIELD_UINT16: return Value(static_cast<unsigned short>(get16(p)));
        case FieldDef::FIELD_UINT32: return Value(static_cast<unsigned int>(get32(p)));
        case FieldDef::FIELD_UINT64: return Value(static_cast<unsigned long>(get64(p)));
        case FieldDef::FIELD_FLOAT: {
            const uint32_t bits = get32(p);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return Value(f);
        }
        case FieldDef::FIELD_DOUBLE: {
            const uint64_t bits = get64(p);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return Value(d);
        }
        case FieldDef::FIELD_DATETIME: {
            Ref<DateTime> dt(new DateTime());
            unsigned int at = 0;
            if (dt->initialize(u, at)) return Value();
            return Value(dt);
        }
        default: return Value();
    }
}

void Tuple::logDecryptFailure(const Exception* err, const FieldDef* field, int line,
                              const char* function) {
    // Reported, not returned: readers of a tuple have no error path. The
    // record names the reader the caller called.
    const StringValue& module = StringValue::getEmptyString();
    if (!Log::isEnabled(module, LogDefs::ERROR)) return;
    std::ostringstream text;
    text << "[" << err->getLastCause().str() << "] " << err->getLastMsg().str() << " ["
         << field->getName().str() << "]";
    Log::write(module, LogDefs::ERROR, XQ_FILE, line, function, text.str());
}

Value Tuple::getValueByName(const StringValue& name) const {
    return getValueByPos(m_tupleDef ? m_tupleDef->getFieldPos(name) : NO_POS);
}

Value Tuple::getValue(const Value& field) const {
    if (field.getType() == TYPE_UINT32) return getValueByPos(field.getUint32());
    if (field.getType() == TYPE_STRING) return getValueByName(nameOf(field));
    return Value();
}

Ref<String> Tuple::getStringByName(const StringValue& name) const {
    const uint32_t pos = m_tupleDef ? m_tupleDef->getFieldPos(name) : NO_POS;
    const FieldDef* field = isPresent(pos) ? m_tupleDef->getFieldDef(pos) : nullptr;
    if (field && !field->isEncrypted() && field->getType() == FieldDef::FIELD_STRING) {
        const char* slot = m_image + getBodyPos(pos);
        const uint64_t offset = get32(slot);
        const uint64_t length = get32(slot + 4);
        if (offset + length <= m_imageSize) {
            const size_t n = strnlen(m_image + offset, length);
            if (n < length) return Ref<String>(new String(m_image + offset, n + 1));
        }
    }
    return Ref<String>(new String(""));
}

// ---- encryption ------------------------------------------------------------

Ref<Exception> Tuple::secureData(const Value& in, Value& out) const {
    SecurityProvider* provider = m_tupleDef ? m_tupleDef->getSecurityProvider() : nullptr;
    if (!provider) return nullptr;
    XQ_RETURN_IF_ERROR(provider->encryptValue(in, out, false));
    return nullptr;
}

Ref<Exception> Tuple::unsecureData(const Value& in, Value& out) const {
    SecurityProvider* provider = m_tupleDef ? m_tupleDef->getSecurityProvider() : nullptr;
    if (!provider) return nullptr;
    XQ_RETURN_IF_ERROR(provider->decryptValue(in, out, false));
    return nullptr;
}

// ---- building --------------------------------------------------------------

Ref<Exception> Tuple::fromMap(Map* values, bool keyOnly) {
    TupleDef* def = m_tupleDef.get();
    if (!def) return XQ_ERROR(CoreErrors::NULL_OBJECT, "tuple has no tuple definition");
    if (!values) return XQ_ERROR(CoreErrors::INVALID_ARG, "no map of values given");
    const uint64_t count = def->getFieldCount();
    if (count > 0xFFFFFFFFu)
        return XQ_ERROR(CoreErrors::OUT_OF_BOUNDS, "tuple definition has too many fields");
    const uint32_t n = static_cast<uint32_t>(count);
    TupleBuilder builder(def);

    if (!keyOnly) {
        for (MapConstIter it = static_cast<const Map*>(values)->begin(); !it.isEnd(); ++it) {
            const Value* key = it.key();
            const Value* value = it.value();
            if (!key || !value || key->getType() != TYPE_STRING || value->isNone()) continue;
            const uint32_t pos = def->getFieldPos(nameOf(*key));
            const FieldDef* field = pos == NO_POS ? nullptr : def->getFieldDef(pos);
            if (!field || field->getPosition() != pos || pos >= n) continue;
            Ref<Exception> err = builder.set(pos, *value, false, "fromMap");
            if (err) return err;
        }
    } else {
        const FieldDefList* keys = def->getKeyFieldDefList();
        for (uint64_t i = 0; i < keys->size(); ++i) {
            const FieldDef* field = (*keys)[i].get();
            if (!field || field->getPosition() >= n) continue;
            const Value* value =
                static_cast<const Map*>(values)->getValue(Value(field->getName().getString()));
            if (!value || value->isNone()) continue;
            Ref<Exception> err = builder.set(field->getPosition(), *value, true, "fromMap");
            if (err) return err;
        }
    }
    XQ_RETURN_IF_ERROR(builder.build(this));
    return nullptr;
}

// ---- serialised form and copies --------------------------------------------

void Tuple::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    if (m_image) encoder.writeBlob(m_image, m_imageSize);
    encoder.writeEnd();
}

int32_t Tuple::deserialize(Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0 || !name ||
        TYPE != Type(name))
        return -1;
    const char* data = nullptr;
    uint32_t length = 0;
    bool hasImage = false;
    const int32_t tag = decoder.peekTag();
    if (tag == TYPE_BLOB) {
        if (decoder.readBlob(data, length) != 0) return -1;
        // Bytes from a peer or a file: checked before anything reads them.
        if (checkImage(data, length, m_tupleDef.get())) return -1;
        hasImage = true;
    } else if (tag == TAG_END) {
        decoder.noteEnd();
    } else {
        return -1;
    }
    if (decoder.decodeSequenceEnd() != 0) return -1;
    if (hasImage) {
        char* image = static_cast<char*>(std::malloc(length));
        if (!image) return -1;
        std::memcpy(image, data, length);
        replaceImage(image, length);
    }
    return 0;
}

Ref<Object> Tuple::clone() const {
    // The same as writing and reading back, without the round trip.
    Ref<Tuple> copy(new Tuple(m_tupleDef.get()));
    if (m_image) {
        char* image = static_cast<char*>(std::malloc(m_imageSize));
        if (!image) return Ref<Object>();
        std::memcpy(image, m_image, m_imageSize);
        copy->replaceImage(image, m_imageSize);
    }
    return copy;
}

Ref<Tuple> Tuple::copy() const { return Ref<Tuple>(); }

Ref<Blob> Tuple::createTupleBlob() const {
    Encoder encoder;
    if (encoder.initialize(128) != 0) return Ref<Blob>();
    serialize(encoder);
    if (encoder.hasFailed()) return Ref<Blob>();
    const uint32_t length = encoder.getLength();
    Ref<Blob> blob(new Blob());
    blob->giveData(encoder.takeBuffer(), length, Blob::DEALLOC_FREE);
    return blob;
}

// ---- keys ------------------------------------------------------------------

uint64_t Tuple::fieldHash(const FieldDef* field) const {
    if (!field) return 0;
    const uint32_t pos = field->getPosition();
    if (!isPresent(pos)) return 0;
    if (!field->isEncrypted() && isVarType(field->getType())) {
        // Hash the bytes in place, exactly as the blob or string that
        // getValueByPos would make hashes them.
        const char* slot = getDataByPos(pos);
        const uint64_t offset = get32(slot);
        const uint64_t length = get32(slot + 4);
        if (offset + length > m_imageSize) return 0;
        const char* data = m_image + offset;
        if (field->getType() == FieldDef::FIELD_BLOB) return hashBytes(data, length, 0);
        const size_t n = strnlen(data, length);
        return n < length ? hashBytes(data, n, 0) : 0;
    }
    return TComparator<Value>::hash(getValueByPos(pos));
}

uint64_t Tuple::sumHashes(const FieldDefList* fields) const {
    uint64_t sum = 0;
    for (uint64_t i = 0; fields && i < fields->size(); ++i) sum += fieldHash((*fields)[i].get());
    return sum;
}

uint64_t Tuple::hash(uint64_t) const {
    return m_tupleDef ? sumHashes(m_tupleDef->getKeyFieldDefList()) : 0;
}

uint64_t Tuple::getDigest() const {
    if (!m_tupleDef) return 0;
    const FieldDefList* distribution = m_tupleDef->getDistributionFieldDefList();
    return sumHashes(distribution && !distribution->empty() ? distribution
                                                           : m_tupleDef->getKeyFieldDefList());
}

namespace {

// Orders two present integer slots of one field type as their values
// would; false for the other types, which compare as values.
bool compareIntegerSlots(int32_t type, const char* a, const char* b, int64_t& c) {
    int64_t x, y;
    uint64_t ux, uy;
    switch (type) {
        case FieldDef::FIELD_SHORT:
            x = static_cast<int16_t>(get16(a)), y = static_cast<int16_t>(get16(b));
            break;
        case FieldDef::FIELD_INTEGER:
            x = static_cast<int32_t>(get32(a)), y = static_cast<int32_t>(get32(b));
            break;
        case FieldDef::FIELD_LONG:
            x = static_cast<int64_t>(get64(a)), y = static_cast<int64_t>(get64(b));
            break;
        case FieldDef::FIELD_UINT16: ux = get16(a), uy = get16(b); c = ux > uy ? 1 : (ux < uy ? -1 : 0); return true;
        case FieldDef::FIELD_UINT32: ux = get32(a), uy = get32(b); c = ux > uy ? 1 : (ux < uy ? -1 : 0); return true;
        case FieldDef::FIELD_UINT64: ux = get64(a), uy = get64(b); c = ux > uy ? 1 : (ux < uy ? -1 : 0); return true;
        default: return false;
    }
    c = x > y ? 1 : (x < y ? -1 : 0);
    return true;
}

}  // namespace

int64_t Tuple::compare(const Object* other) const {
    const Tuple* tuple = castLike(this, other);
    const Map* map = tuple ? nullptr : dynamic_cast<const Map*>(other);
    if (!tuple && !map) return Object::compare(other);
    if (!m_tupleDef) return 0;
    const FieldDefList* keys = m_tupleDef->getKeyFieldDefList();
    // Tuples of one definition hold each key field in the same slot type:
    // integer keys, the usual kind, compare in place without making values.
    const bool sameDef = tuple && tuple->m_tupleDef.get() == m_tupleDef.get();
    for (uint64_t i = 0; i < keys->size(); ++i) {
        const FieldDef* field = (*keys)[i].get();
        if (!field) continue;
        if (sameDef && !field->isEncrypted()) {
            const char* a = getDataByPos(field->getPosition());
            const char* b = a ? tuple->getDataByPos(field->getPosition()) : nullptr;
            int64_t c;
            if (b && compareIntegerSlots(field->getType(), a, b, c)) {
                if (c != 0) return c;
                continue;
            }
        }
        const Value mine = getValueByPos(field->getPosition());
        int64_t c;
        if (tuple) {
            c = mine.compare(tuple->getValueByPos(field->getPosition()));
        } else {
            const Value* theirs = map->getValue(Value(field->getName().getString()));
            c = mine.compare(theirs ? *theirs : Value());
        }
        if (c != 0) return c;
    }
    return 0;
}

bool Tuple::isClone(Tuple* other) const {
    if (!other) return false;
    if (m_tupleDef && m_tupleDef->hasSecuredFields()) {
        // Encrypted bytes differ between two encryptions of one value.
        const FieldDefList* fields = m_tupleDef->getFieldDefList();
        for (uint64_t i = 0; i < fields->size(); ++i) {
            if (!(*fields)[i]) continue;
            const StringValue& name = (*fields)[i]->getName();
            if (getValueByName(name).compare(other->getValueByName(name)) != 0) return false;
        }
        return true;
    }
    if (m_imageSize != other->m_imageSize) return false;
    return m_imageSize == 0 || std::memcmp(m_image, other->m_image, m_imageSize) == 0;
}

// ---- sub-tuples ------------------------------------------------------------

Ref<Tuple> Tuple::subTuple(const uint32_t* positions, uint64_t count) const {
    Ref<Tuple> sub(new Tuple(m_tupleDef.get()));
    if (!m_tupleDef) return sub;
    const uint64_t fieldCount = m_tupleDef->getFieldCount();
    if (fieldCount > 0xFFFFFFFFu) return sub;
    const uint32_t n = static_cast<uint32_t>(fieldCount);
    std::vector<bool> wanted(n);
    for (uint64_t i = 0; i < count; ++i)
        if (positions[i] < n && isPresent(positions[i])) wanted[positions[i]] = true;

    // The selected fields are copied as stored, slot and bytes: an encrypted
    // field stays encrypted and reads back the same value.
    TupleBuilder builder(m_tupleDef.get());
    if (m_image) {
        const FieldDefList* fields = m_tupleDef->getFieldDefList();
        const uint32_t bytes = bitmapBytes();
        uint64_t slot = HEADER_SIZE + uint64_t(bytes);
        forEachPresent(m_image + HEADER_SIZE, uint64_t(bytes) * 8, [&](uint32_t pos) {
            const FieldDef* field = pos < fields->size() ? (*fields)[pos].get() : nullptr;
            if (!field) return;
            if (pos < n && wanted[pos]) {
                const char* var = nullptr;
                uint64_t length = 0;
                bool keep = true;
                if (isVarType(slotTypeOf(field))) {
                    const uint64_t offset = get32(m_image + slot);
                    length = get32(m_image + slot + 4);
                    var = m_image + offset;
                    keep = offset + length <= m_imageSize;
                }
                if (keep) builder.setRaw(pos, m_image + slot, var, length);
            }
            slot += slotSize(field);
        });
    }
    if (builder.build(sub.get())) return Ref<Tuple>(new Tuple(m_tupleDef.get()));
    return sub;
}

Ref<Tuple> Tuple::toSubTuple(StringList* names) {
    if (!names || names->empty()) return Ref<Tuple>::share(this);
    std::vector<uint32_t> positions;
    positions.reserve(names->size());
    for (uint64_t i = 0; i < names->size(); ++i)
        positions.push_back(m_tupleDef ? m_tupleDef->getFieldPos((*names)[i]) : NO_POS);
    return subTuple(positions.data(), positions.size());
}

Ref<Tuple> Tuple::toSubTuple(FieldDefList* fields) const {
    std::vector<uint32_t> positions;
    for (uint64_t i = 0; fields && i < fields->size(); ++i) {
        const FieldDef* field = (*fields)[i].get();
        // The listed fields are this definition's own, so a field's name and
        // its position agree; the name decides.
        if (field && m_tupleDef) positions.push_back(m_tupleDef->getFieldPos(field->getName()));
    }
    return subTuple(positions.data(), positions.size());
}

Ref<Tuple> Tuple::toKeyTuple() const {
    return toSubTuple(m_tupleDef ? m_tupleDef->getKeyFieldDefList() : nullptr);
}

// ---- conversions -----------------------------------------------------------

void Tuple::toMap(Map* map) const {
    if (!map || !m_tupleDef) return;
    const FieldDefList* fields = m_tupleDef->getFieldDefList();
    for (uint64_t pos = 0; pos < fields->size(); ++pos) {
        Value value = getValueByPos(static_cast<uint32_t>(pos));
        if (!value.isNone() && (*fields)[pos]) map->insert(Value((*fields)[pos]->getName().getString()), value);
    }
}

Ref<Exception> Tuple::validate() const {
    if (!m_tupleDef) return nullptr;
    const FieldDefList* fields = m_tupleDef->getFieldDefList();
    for (uint64_t pos = 0; pos < fields->size(); ++pos) {
        const FieldDef* field = (*fields)[pos].get();
        if (!field || field->isNullable() || isPresent(static_cast<uint32_t>(pos))) continue;
        return XQ_ERROR(CoreErrors::TUPLE_FIELD_NOT_FOUND, "field_name=" + field->getName());
    }
    return nullptr;
}

void Tuple::streamOut(std::ostream& out, Format format, int indent) const {
    const FieldDefList* fields = m_tupleDef ? m_tupleDef->getFieldDefList() : nullptr;
    const uint64_t n = fields ? fields->size() : 0;
    auto nameAt = [&](uint64_t pos) -> StringValue {
        return (*fields)[pos] ? (*fields)[pos]->getName() : StringValue();
    };
    switch (format) {
        case FORMAT_EXPANDED:
        case FORMAT_TUPLE_TYPES:
            writeIndent(out, indent);
            out << "<Tuple>\n";
            for (uint64_t pos = 0; pos < n; ++pos) {
                const Value value = getValueByPos(static_cast<uint32_t>(pos));
                writeIndent(out, indent);
                out << "\t<value type=\"" << value.getTypeAsString() << "\" pos=\"" << pos
                    << "\" name=\"" << nameAt(pos) << "\"> " << value << " </value>\n";
            }
            writeIndent(out, indent);
            out << "</Tuple>";
            break;
        case FORMAT_TUPLE_NAMES:
            for (uint64_t pos = 0; pos < n; ++pos) {
                if (pos) out << ", ";
                out << '"' << getValueByPos(static_cast<uint32_t>(pos)) << '"';
            }
            break;
        case FORMAT_JSON:
            writeIndent(out, indent);
            out << "{\n";
            for (uint64_t pos = 0; pos < n; ++pos) {
                const FieldDef* field = (*fields)[pos].get();
                const Value value = getValueByPos(static_cast<uint32_t>(pos));
                writeIndent(out, indent);
                out << "\t\"" << nameAt(pos) << "\" : ";
                const int32_t type = field ? field->getType() : FieldDef::FIELD_NONE;
                if (type == FieldDef::FIELD_BOOL)
                    out << value.getBool();
                else if (type >= FieldDef::FIELD_CHAR && type <= FieldDef::FIELD_DOUBLE)
                    out << value;
                else
                    out << '"' << value << "\" ";
                if (pos + 1 < n) out << ", ";
                out << "\n";
            }
            writeIndent(out, indent);
            out << "}\n";
            break;
        default: break;
    }
}

}  // namespace Core

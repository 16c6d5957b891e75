#include "core/lang/Blob.h"

#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <typeinfo>

#include "core/algorithms/Lookup3.h"
#include "core/lang/Cast.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Utils.h"

namespace Core {

const Type Blob::TYPE("Blob");
const TClass<Blob> Blob::CLASS(Blob::TYPE);

Blob::~Blob() { freeData(); }

void Blob::copyData(const void* data, uint64_t length) {
    freeData();
    m_data = new char[length ? length : 1];
    if (length)
        std::memcpy(m_data, data, length);
    else
        m_data[0] = 0;
    m_length = length;
    m_owns = true;
    m_deallocator = DEALLOC_DELETE;
}

void Blob::giveData(const void* data, uint64_t length, Deallocator deallocator) {
    freeData();
    m_data = static_cast<char*>(const_cast<void*>(data));
    m_length = length;
    m_deallocator = deallocator;
    m_owns = true;
}

void Blob::freeData() {
    if (m_data && m_owns) {
        switch (m_deallocator) {
            case DEALLOC_FREE: std::free(m_data); break;
            // Every block the system allocates is a char array.
            case DEALLOC_DELETE:
            case DEALLOC_DELETE_ARRAY: delete[] m_data; break;
        }
    }
    m_data = nullptr;
}

void Blob::wipe() {
    if (m_data && m_length) {
        volatile char* p = m_data;
        for (uint64_t i = 0; i < m_length; ++i) p[i] = 0;
    }
}

Ref<Object> Blob::clone() const {
    Blob* copy = new Blob();
    copy->copyData(m_data, m_data ? m_length : 0);
    return Ref<Object>(copy);
}

int64_t Blob::compare(const Object* other) const {
    const Blob* b = castLike(this, other);
    if (!b) return Object::compare(other);
    return compareBytes(*this, *b);
}

int64_t Blob::compareBytes(const Blob& a, const Blob& b) {
    const uint64_t la = a.m_data ? a.m_length : 0;
    const uint64_t lb = b.m_data ? b.m_length : 0;
    const uint64_t n = la < lb ? la : lb;
    if (n) {
        const int c = std::memcmp(a.m_data, b.m_data, n);
        if (c) return c > 0 ? 1 : -1;
    }
    return static_cast<int64_t>(la - lb);
}

uint64_t Blob::hash(uint64_t seed) const {
    if (!m_data) return seed;
    return hashBytes(m_data, m_length, seed);
}

void Blob::writeItem(Encoder& encoder, int32_t tag, uint64_t length) const {
    if (tag == TYPE_BLOB)
        encoder.writeBlob(m_data, m_data ? length : 0);
    else if (m_data && length)
        encoder.writeString(m_data, length);
    else
        encoder.writeString("", 1);
}

void Blob::serialize(Encoder& encoder) const { writeItem(encoder, TYPE_BLOB, m_length); }

int32_t Blob::readItem(Decoder& decoder, int32_t tag) {
    const char* data = nullptr;
    uint32_t length = 0;
    if (decoder.peekTag() != TAG_END && decoder.peekTag() != tag) return -1;
    if ((tag == TYPE_BLOB ? decoder.readBlob(data, length) : decoder.readString(data, length)) != 0)
        return -1;
    copyData(data, length);
    return 0;
}

int32_t Blob::deserialize(Decoder& decoder) { return readItem(decoder, TYPE_BLOB); }

void Blob::streamOut(std::ostream& out, Format format, int indent) const {
    if (format == FORMAT_COMPACT) {
        std::ios::fmtflags flags = out.flags();
        char fill = out.fill('0');
        for (uint64_t i = 0; m_data && i < m_length; ++i) {
            writeIndent(out, indent);
            out << std::hex << std::setw(2) << static_cast<unsigned>(static_cast<uint8_t>(m_data[i]));
        }
        out.flags(flags);
        out.fill(fill);
    } else if (format == FORMAT_EXPANDED) {
        out << Utils::hexDump(m_data, m_data ? m_length : 0, "\r\n", 8);
    }
}

}  // namespace Core

#pragma once

#include <cstdint>

#include "core/lang/Object.h"

namespace Core {

// A counted block of bytes that knows how to free itself.
class Blob : public Object {
public:
    enum Deallocator : int32_t { DEALLOC_FREE = 0, DEALLOC_DELETE = 1, DEALLOC_DELETE_ARRAY = 2 };

    Blob() = default;
    Blob(const void* data, uint64_t length) { copyData(data, length); }
    ~Blob() override;

    const Type& getCommonType() const override { return TYPE; }
    Ref<Object> clone() const override;
    int64_t compare(const Object* other) const override;
    // Byte order, then length: what compare does once both sides are blobs.
    static int64_t compareBytes(const Blob& a, const Blob& b);
    void serialize(Encoder& encoder) const override;
    int32_t deserialize(Decoder& decoder) override;
    void streamOut(std::ostream& out, Format format, int indent) const override;
    uint64_t hash(uint64_t seed) const override;
    virtual void wipe();

    void copyData(const void* data, uint64_t length);
    void giveData(const void* data, uint64_t length, Deallocator deallocator);
    void freeData();

    const char* getData() const { return m_data; }
    char* getData() { return m_data; }
    uint64_t getLength() const { return m_length; }
    bool ownsData() const { return m_owns; }
    Deallocator getDeallocator() const { return m_deallocator; }

    static const Type TYPE;
    static const TClass<Blob> CLASS;

protected:
    // Reads a tag-13 or tag-14 item into a private copy.
    int32_t readItem(Decoder& decoder, int32_t tag);
    void writeItem(Encoder& encoder, int32_t tag, uint64_t length) const;

    char* m_data = nullptr;
    uint64_t m_length = 0;
    bool m_owns = false;
    Deallocator m_deallocator = DEALLOC_DELETE;
};

}  // namespace Core

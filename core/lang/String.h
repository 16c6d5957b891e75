#pragma once

#include "core/lang/Blob.h"

namespace Core {

// A blob holding NUL-terminated text; its length counts the terminator.
class String : public Blob {
public:
    String() = default;
    // A private copy of the text (length + 1 bytes).
    explicit String(const char* text);
    String(const char* data, uint64_t lengthWithNul);
    ~String() override;

    const Type& getCommonType() const override { return TYPE; }
    Ref<Object> clone() const override;
    void serialize(Encoder& encoder) const override;
    int32_t deserialize(Decoder& decoder) override;
    void streamOut(std::ostream& out, Format format, int indent) const override;
    uint64_t hash(uint64_t seed) const override;

    const char* c_str() const { return m_data ? m_data : ""; }

    String* trim();
    String* append(const String* other);
    Ref<String> subString(unsigned int position, unsigned long count) const;
    Ref<String> lower() const;
    Ref<String> upper() const;
    static Ref<String> stringfy(const char* text);

    int32_t toBool(bool& v) const;
    int32_t toInt8(int8_t& v) const;
    int32_t toInt16(int16_t& v) const;
    int32_t toInt32(int32_t& v) const;
    int32_t toInt64(int64_t& v) const;
    int32_t toUint8(uint8_t& v) const;
    int32_t toUint16(uint16_t& v) const;
    int32_t toUint32(uint32_t& v) const;
    int32_t toUint64(uint64_t& v) const;
    int32_t toFloat32(float& v) const;
    int32_t toFloat64(double& v) const;

    // The one shared empty string (length 1); no reference is taken.
    static String* getEmptyString();

    static const Type TYPE;
    static const TClass<String> CLASS;
};

}  // namespace Core

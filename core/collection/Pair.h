#pragma once

#include "core/lang/Object.h"
#include "core/lang/Value.h"

namespace Core {

// Two values that travel as one object; the text form calls them key and
// value. Both are none when created.
class Pair : public Object {
public:
    Pair() = default;
    Pair(const Value& first, const Value& second) : m_first(first), m_second(second) {}
    ~Pair() override;

    const Type& getCommonType() const override { return TYPE; }
    // First values, then second values; other objects by class name.
    int64_t compare(const Object* other) const override;
    void serialize(Encoder& encoder) const override;
    int32_t deserialize(Decoder& decoder) override;
    void streamOut(std::ostream& out, Format format, int indent) const override;
    // The first value's hash with the given seed (the seed itself for none
    // and bool).
    uint64_t hash(uint64_t seed) const override;

    Value& getFirst() { return m_first; }
    const Value& getFirst() const { return m_first; }
    Value& getSecond() { return m_second; }
    const Value& getSecond() const { return m_second; }
    void setFirst(const Value& value) { m_first = value; }
    void setSecond(const Value& value) { m_second = value; }

    static const Type TYPE;
    static const TClass<Pair> CLASS;

private:
    Value m_first;
    Value m_second;
};

}  // namespace Core

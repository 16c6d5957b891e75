#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/TVector.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

namespace Core {

// An ordered list of strings that travels as one object: field names of keys
// and indexes, field lists of queries, tokens. The vector operations (size,
// operator[], push_back, erase, iteration) come from TVector.
class StringList : public Object, public TVector<StringValue> {
public:
    StringList() = default;
    StringList(const StringList& other) : Object(other), TVector<StringValue>(other) {}
    ~StringList() override;

    const Type& getCommonType() const override { return TYPE; }
    // A new list of the same strings in the same order (the strings are
    // shared, not copied).
    Ref<Object> clone() const override;
    // One string item per element.
    void serialize(Encoder& encoder) const override;
    // Appends the string items up to the end; any other item fails (-1) and
    // keeps the strings read before it.
    int32_t deserialize(Decoder& decoder) override;
    // "<StringList> a,b,c </StringList>" on one line.
    void streamOut(std::ostream& out, Format format, int indent) const override;

    // Appends each string of other that this list does not hold yet (a string
    // repeated in other is appended once).
    void merge(const StringList& other);
    // This list begins with other's strings; false for null, true for empty.
    bool startsWith(const StringList* other) const;
    // Same size and equal strings at every position; false for null.
    bool isClone(const StringList* other) const;
    // Null when isClone holds; else an INVALID_ARG error naming the first
    // difference.
    Ref<Exception> isCompare(const StringList* other) const;

    // Equal length (terminator included) and bytes.
    static bool isEqual(const StringValue& a, const StringValue& b);

    static const Type TYPE;
    static const TClass<StringList> CLASS;
};

}  // namespace Core

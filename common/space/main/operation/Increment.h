#pragma once

#include "common/space/main/operation/Operation.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

// Adds an amount to one field. The grid counts its replication log number
// with it, in place.
class Increment : public Operation {
public:
    Increment();
    ~Increment() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header "Increment", the field name (string), the amount (a tagged
    // value), end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;

    // The field plus the amount by the query layer's addition; a field or an
    // amount without a value gives a field without a value.
    Core::Ref<Core::Tuple> operate(Core::Tuple* tuple) const override;
    // Adds to a present long or unsigned 64-bit field in the image. Another
    // field type, an undefined or absent field leave the tuple unchanged; an
    // amount that is not a number leaves it unchanged and is an error.
    Core::Ref<Core::Exception> operateInPlace(Core::Tuple* tuple) const override;

    void setIncrement(const Core::StringValue& fieldName, const Core::Value& increment);
    const Core::StringValue& getFieldName() const { return m_fieldName; }
    const Core::Value& getIncrement() const { return m_increment; }

    static const Core::Type TYPE;
    static const Core::TClass<Increment> CLASS;

private:
    Core::StringValue m_fieldName;
    Core::Value m_increment;
};

#pragma once

#include "common/space/main/operation/Operation.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

// Sets one field, optionally only while another field still holds an
// expected value (a compare-and-set). In place it changes nothing.
class Update : public Operation {
public:
    Update();
    ~Update() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header "Update", compare field name, compare value, update field
    // name, update value, compare flag (bool), end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;

    // Null when the compare is on and the field differs; an unchanged copy
    // when there is no update field.
    Core::Ref<Core::Tuple> operate(Core::Tuple* tuple) const override;

    void setCompare(const Core::StringValue& fieldName, const Core::Value& expected);
    void setUpdate(const Core::StringValue& fieldName, const Core::Value& newValue);
    bool isCompare() const { return m_isCompare; }

    static const Core::Type TYPE;
    static const Core::TClass<Update> CLASS;

private:
    Core::StringValue m_compareField;
    Core::Value m_compareValue;
    Core::StringValue m_updateField;
    Core::Value m_updateValue;
    bool m_isCompare;
};

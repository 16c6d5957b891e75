#include "common/space/main/operation/Update.h"

#include "common/space/main/message/MessageItem.h"

const Core::Type Update::TYPE("Update");
const Core::TClass<Update> Update::CLASS(Update::TYPE);

Update::Update() : m_isCompare(false) {}

Update::~Update() = default;

void Update::setCompare(const Core::StringValue& fieldName, const Core::Value& expected) {
    m_compareField = fieldName;
    m_compareValue = expected;
    m_isCompare = true;
}

void Update::setUpdate(const Core::StringValue& fieldName, const Core::Value& newValue) {
    m_updateField = fieldName;
    m_updateValue = newValue;
}

void Update::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    m_compareField.serialize(encoder);
    m_compareValue.serialize(encoder);
    m_updateField.serialize(encoder);
    m_updateValue.serialize(encoder);
    encoder.writeBool(m_isCompare);
    encoder.writeEnd();
}

int32_t Update::deserialize(Core::Decoder& decoder) {
    if (MessageItems::readHeader(decoder, TYPE) != 0) return -1;
    if (m_compareField.deserialize(decoder) != 0 || m_compareValue.deserialize(decoder, false) != 0 ||
        m_updateField.deserialize(decoder) != 0 || m_updateValue.deserialize(decoder, false) != 0)
        return -1;
    if (MessageItems::readKept(decoder, m_isCompare) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

Core::Ref<Core::Tuple> Update::operate(Core::Tuple* tuple) const {
    if (!tuple) return nullptr;
    if (m_isCompare && m_compareValue.compare(tuple->getValueByName(m_compareField)) != 0) return nullptr;
    if (m_updateField.isEmpty()) return Core::ref_cast<Core::Tuple>(tuple->clone());
    return withField(tuple, m_updateField, m_updateValue);
}

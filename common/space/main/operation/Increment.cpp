#include "common/space/main/operation/Increment.h"

#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/MessageItem.h"
#include "common/space/query/main/tree/BinaryOps.h"
#include "core/collection/FieldDef.h"
#include "core/lang/Assert.h"
#include "core/lang/CoreErrors.h"

const Core::Type Increment::TYPE("Increment");
const Core::TClass<Increment> Increment::CLASS(Increment::TYPE);

Increment::Increment() = default;

Increment::~Increment() = default;

void Increment::setIncrement(const Core::StringValue& fieldName, const Core::Value& increment) {
    m_fieldName = fieldName;
    m_increment = increment;
}

void Increment::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    m_fieldName.serialize(encoder);
    m_increment.serialize(encoder);
    encoder.writeEnd();
}

int32_t Increment::deserialize(Core::Decoder& decoder) {
    if (MessageItems::readHeader(decoder, TYPE) != 0) return -1;
    Core::StringValue name;
    Core::Value increment;
    if (name.deserialize(decoder) != 0 || increment.deserialize(decoder, false) != 0) return -1;
    if (decoder.decodeSequenceEnd() != 0) return -1;
    m_fieldName = name;
    m_increment = increment;
    return 0;
}

Core::Ref<Core::Tuple> Increment::operate(Core::Tuple* tuple) const {
    if (!tuple) return nullptr;
    return withField(tuple, m_fieldName, opPlus(tuple->getValueByName(m_fieldName), m_increment));
}

namespace {

uint64_t readBig64(const char* slot) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<uint8_t>(slot[i]);
    return v;
}

void writeBig64(char* slot, uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        slot[i] = static_cast<char>(v & 0xff);
        v >>= 8;
    }
}

}  // namespace

Core::Ref<Core::Exception> Increment::operateInPlace(Core::Tuple* tuple) const {
    Core::TupleDef* def = tuple ? tuple->getTupleDef() : nullptr;
    Core::FieldDef* field = def ? def->getFieldDef(m_fieldName) : nullptr;
    if (!field || (field->getType() != Core::FieldDef::FIELD_LONG &&
                   field->getType() != Core::FieldDef::FIELD_UINT64))
        return nullptr;
    char* slot = tuple->getDataByPos(field->getPosition());
    if (!slot) return nullptr;
    // Only a number can be added: anything else would write 0 over the
    // counter.
    const int32_t kind = m_increment.getType();
    if (kind < Core::TYPE_BOOL || kind > Core::TYPE_FLOAT64)
        return XQ_ERROR(SpaceErrors::TUPLE_MISMATCH,
                        Core::StringValue("increment is not a number, type=") +
                            Core::StringValue(m_increment.getTypeAsString()));
    const int64_t old = static_cast<int64_t>(readBig64(slot));
    const int64_t sum = opPlus(Core::Value(static_cast<long>(old)), m_increment).getInt64();
    writeBig64(slot, static_cast<uint64_t>(sum));
    const int64_t v = old;
    const int64_t v2 = static_cast<int64_t>(readBig64(slot));
    // The log number counts by one; any other step is reported.
    if (static_cast<uint64_t>(v) + 1 != static_cast<uint64_t>(v2))
        Core::assertionReport("Increment", __LINE__, "operateInPlace", "v+1 == v2", false, 0);
    return nullptr;
}

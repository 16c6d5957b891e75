#include "common/space/main/operation/GetOptions.h"

#include "common/space/main/message/MessageItem.h"
#include "common/space/main/operation/SpaceOptions.h"

namespace {
const Core::Type GET_OPTIONS("GetOptions");
}  // namespace

GetOptions::GetOptions() : m_fields(new Core::StringList()) {}

GetOptions::GetOptions(const Core::StringValue& filter, Core::StringList* fields)
    : m_filter(filter.isEmpty() ? Core::StringValue::getEmptyString() : filter),
      m_fields(Core::Ref<Core::StringList>::share(fields)) {}

GetOptions::~GetOptions() = default;

void GetOptions::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(GET_OPTIONS.getName());
    m_filter.serialize(encoder);
    if (m_fields) m_fields->serialize(encoder); else Core::StringList().serialize(encoder);
    encoder.writeEnd();
}

int32_t GetOptions::deserialize(Core::Decoder& decoder) {
    if (MessageItems::readHeader(decoder, GET_OPTIONS) != 0) return -1;
    if (m_filter.deserialize(decoder) != 0) return -1;
    if (decoder.peekTag() != Core::TAG_END) {
        if (!m_fields) m_fields = new Core::StringList();
        if (m_fields->deserialize(decoder) != 0) return -1;
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

Core::Ref<Core::Exception> GetOptions::updateDefaults(const Core::StringValue& spaceName, FullSpaceDef* def) {
    Core::Ref<Core::Exception> error = SpaceOptions::validateFilter(m_filterTree, spaceName, m_filter, def);
    if (!error) error = SpaceOptions::updateFields(m_fields.get(), def);
    if (error) error->trace("SpaceOptions", __LINE__, "updateDefaults");
    return error;
}

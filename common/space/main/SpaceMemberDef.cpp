#include "common/space/main/SpaceMemberDef.h"

#include <cstring>
#include <ostream>
#include <string>

#include "common/ConfigKeys.h"
#include "common/space/main/SpaceErrors.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Value.h"

const Core::Type SpaceMemberDef::TYPE("SpaceMemberDef");
const Core::TClass<SpaceMemberDef> SpaceMemberDef::CLASS(SpaceMemberDef::TYPE);

SpaceMemberDef::SpaceMemberDef() : m_distributionRole(NO_ROLE) {}

SpaceMemberDef::~SpaceMemberDef() = default;

void SpaceMemberDef::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    encoder.writeUint32(static_cast<uint32_t>(m_distributionRole));
    m_dataStore.serialize(encoder);
    encoder.writeEnd();
}

int32_t SpaceMemberDef::deserialize(Core::Decoder& decoder) {
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER) return -1;
    const char* name = nullptr;
    if (decoder.readObjectHeader(name) != 0 || !name || std::strcmp(name, TYPE.getName()) != 0)
        return -1;

    if (decoder.peekTag() == Core::TAG_END) {
        decoder.noteEnd();
    } else {
        uint32_t role = 0;
        if (decoder.readUint32(role) != 0) return -1;
        m_distributionRole = static_cast<DistributionRole>(role);
    }

    if (decoder.peekTag() == Core::TAG_END) {
        decoder.noteEnd();
        m_dataStore = Core::StringValue();
    } else {
        if (decoder.peekTag() != Core::TYPE_STRING) return -1;
        Core::StringValue dataStore;
        if (dataStore.deserialize(decoder) != 0) return -1;
        m_dataStore = dataStore;
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void SpaceMemberDef::streamOut(std::ostream& out, Core::Format, int indent) const {
    const std::string tabs(indent > 0 ? static_cast<size_t>(indent) : 0, '\t');
    out << tabs << "<SpaceMemberDef>\n";
    out << tabs << "\t<distribution_role> " << static_cast<int32_t>(m_distributionRole)
        << " </distribution_role>\n";
    out << tabs << "\t<data_store> [" << m_dataStore << "] </data_store>\n";
    out << tabs << "</SpaceMemberDef>";
}

Core::Ref<Core::Map> SpaceMemberDef::getAsMap() const {
    Core::Ref<Core::Map> map(new Core::TreeMap());
    if (!m_dataStore.isEmpty())
        map->insert(Core::Value(ConfigKeys::XQ_DATA_STORE),
                    Core::Value(static_cast<Core::Object*>(m_dataStore.getString())));
    return map;
}

Core::Ref<Core::Exception> SpaceMemberDef::isClone(const SpaceMemberDef* other) const {
    const Core::StringValue& theirs = other ? other->m_dataStore : Core::StringValue::getEmptyString();
    if (m_dataStore.length() == theirs.length() &&
        std::memcmp(m_dataStore.c_str(), theirs.c_str(), theirs.length()) == 0)
        return Core::Ref<Core::Exception>();
    return XQ_ERROR(SpaceErrors::SPACE_MEMBER_DEF_MISMATCH,
                    "dataStore=" + m_dataStore + ", " + "defined dataStore=" + theirs);
}

#include "common/space/main/EntryLock20.h"

#include <ctime>

#include "common/ConfigKeys.h"
#include "common/space/main/EntryCodec.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type EntryLock20::TYPE("EntryLock20");
const Core::TClass<EntryLock20> EntryLock20::CLASS(EntryLock20::TYPE);

EntryLock20::EntryLock20() : m_timestamp(0) {}

EntryLock20::~EntryLock20() = default;

Core::Ref<EntryLock20> EntryLock20::create(Core::ResourceId* lockId, Core::Tuple* tuple) {
    Core::Ref<EntryLock20> lock(new EntryLock20());
    lock->m_timestamp = static_cast<int64_t>(std::time(nullptr));
    lock->m_lockId = Core::Ref<Core::ResourceId>::share(lockId);
    lock->m_tuple = Core::Ref<Core::Tuple>::share(tuple);
    return lock;
}

void EntryLock20::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    encoder.writeInt64(m_timestamp);
    if (m_lockId) m_lockId->serialize(encoder); else encoder.writeNone();
    if (m_tuple) m_tuple->serialize(encoder); else encoder.writeNone();
    encoder.writeEnd();
}

int32_t EntryLock20::deserialize(Core::Decoder& decoder) {
    if (EntryCodec::readHeader(decoder, TYPE) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readInt64, m_timestamp) != 0) return -1;
    m_lockId = new Core::ResourceId();
    if (m_lockId->deserialize(decoder) != 0) return -1;
    m_tuple = new Core::Tuple();
    if (m_tuple->deserialize(decoder) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

Core::Ref<Core::Map> EntryLock20::toMap() const {
    Core::Ref<Core::Map> map(new Core::TreeMap());
    map->insert(Core::Value(ConfigKeys::LOCK_TIMESTAMP), Core::Value(m_timestamp));
    map->insert(Core::Value(ConfigKeys::KEY_TUPLE), Core::Value(m_tuple));
    map->insert(Core::Value(ConfigKeys::ENTRY_LOCK_ID), Core::Value(m_lockId));
    return map;
}

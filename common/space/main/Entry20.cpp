#include "common/space/main/Entry20.h"

#include "common/ConfigKeys.h"
#include "common/space/main/EntryCodec.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/persister/file/convert/common/Tuple20.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type Entry20::TYPE("Entry20");
const Core::TClass<Entry20> Entry20::CLASS(Entry20::TYPE);

Entry20::Entry20()
    : m_entryTimeStamp(0),
      m_isNull(false),
      m_isLoaded(false),
      m_instanceNum(NO_INSTANCE_NUM),
      m_writeState(NO_WRITE),
      m_lockState(UNLOCKED) {}

Entry20::~Entry20() = default;

void Entry20::setTupleDef(Core::TupleDef* def) {
    if (!m_tupleDef && def) m_tupleDef = Core::Ref<Core::TupleDef>::share(def);
}

void Entry20::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    encoder.writeInt64(m_entryTimeStamp);
    EntryCodec::writeOptional(encoder, m_entryId.get());
    EntryCodec::writeOptional(encoder, m_requestId.get());
    EntryCodec::writeOptional(encoder, m_valueTuple.get());
    EntryCodec::writeOptional(encoder, m_entryLock.get());
    EntryCodec::writeOptional(encoder, m_transactionId.get());
    EntryCodec::writeOptional(encoder, m_rollbackEntry.get());
    encoder.writeUint32(m_instanceNum);
    encoder.writeInt32(m_writeState);
    encoder.writeInt32(m_lockState);
    encoder.writeBool(m_isNull);
    encoder.writeBool(m_isLoaded);
    encoder.writeEnd();
}

int32_t Entry20::deserialize(Core::Decoder& decoder) {
    // Old writers used more than one name for the record; none is checked.
    const char* name = nullptr;
    if (decoder.readObjectHeader(name) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readInt64, m_entryTimeStamp) != 0) return -1;

    Core::Ref<Core::ResourceId> entryId(new Core::ResourceId());
    if (entryId->deserialize(decoder) != 0) return -1;
    m_entryId = entryId;

    if (EntryCodec::readRequestId(decoder, m_requestId) != 0) return -1;

    // The old image becomes a current tuple of the same definition.
    if (!m_tupleDef) return -1;
    Core::Ref<Core::Tuple20> old(new Core::Tuple20());
    old->setTupleDef(m_tupleDef.get());
    if (old->deserialize(decoder) != 0) return -1;
    Core::Ref<Core::Map> fields(new Core::TreeMap());
    old->toMap(fields.get());
    Core::Ref<Core::Tuple> tuple(new Core::Tuple(m_tupleDef.get()));
    if (tuple->fromMap(fields.get(), false)) return -1;
    m_valueTuple = tuple;

    if (EntryCodec::readOptional(decoder, m_entryLock) != 0) return -1;
    if (EntryCodec::readOptional(decoder, m_transactionId) != 0) return -1;
    auto rollback = [this] {
        Core::Ref<Entry20> entry(new Entry20());
        entry->setTupleDef(m_tupleDef.get());
        return entry;
    };
    if (EntryCodec::readOptional(decoder, m_rollbackEntry, rollback) != 0) return -1;

    if (EntryCodec::readKept(decoder, &Core::Decoder::readUint32, m_instanceNum) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readInt32, m_writeState) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readInt32, m_lockState) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readBool, m_isNull) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readBool, m_isLoaded) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

Core::Ref<Core::Map> Entry20::toMap() const {
    Core::Ref<Core::Map> map(new Core::TreeMap());
    map->insert(Core::Value(ConfigKeys::ENTRY_TIME_STAMP), Core::Value(m_entryTimeStamp));
    // The old layout had no time to live: its entries never expire. Left
    // out, the key would read as 0 and expire every converted entry at once.
    map->insert(Core::Value(ConfigKeys::ENTRY_TTL), Core::Value(static_cast<int64_t>(-1)));
    map->insert(Core::Value(ConfigKeys::REQUEST_ID), Core::Value(m_requestId));
    map->insert(Core::Value(ConfigKeys::ENTRY_ID), Core::Value(m_entryId));
    map->insert(Core::Value(ConfigKeys::VALUE_TUPLE), Core::Value(m_valueTuple));
    if (m_entryLock) map->insert(Core::Value(ConfigKeys::ENTRY_LOCK), Core::Value(m_entryLock->toMap()));
    map->insert(Core::Value(ConfigKeys::TRANSACTION_ID), Core::Value(m_transactionId));
    if (m_rollbackEntry)
        map->insert(Core::Value(ConfigKeys::ROLLBACK_ENTRY), Core::Value(m_rollbackEntry->toMap()));
    map->insert(Core::Value(ConfigKeys::FILE_DATA), Core::Value(m_fileData));
    map->insert(Core::Value(ConfigKeys::IS_NULL), Core::Value(m_isNull));
    map->insert(Core::Value(ConfigKeys::IS_LOADED), Core::Value(m_isLoaded));
    map->insert(Core::Value(ConfigKeys::INSTANCE_NUM), Core::Value(m_instanceNum));
    map->insert(Core::Value(ConfigKeys::WRITE_STATE), Core::Value(m_writeState));
    map->insert(Core::Value(ConfigKeys::LOCK_STATE), Core::Value(m_lockState));
    return map;
}

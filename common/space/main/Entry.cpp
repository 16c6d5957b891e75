#include "common/space/main/Entry.h"

#include <ostream>
#include <utility>

#include "common/ConfigKeys.h"
#include "common/space/main/EntryCodec.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/main/WellKnownIds.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type Entry::TYPE("Entry");
const Core::TClass<Entry> Entry::CLASS(Entry::TYPE);

namespace {

const Core::Value& valueOf(Core::Map* map, const char* key) {
    return *map->getValue(Core::Value(key));
}

template <class T>
Core::Ref<T> objectOf(Core::Map* map, const char* key) {
    return Core::Ref<T>::share(dynamic_cast<T*>(valueOf(map, key).getObject()));
}

const char* boolText(bool v) { return v ? "true" : "false"; }

}  // namespace

Entry::Entry()
    : m_ttl(-1),
      m_logNum(0),
      m_digest(0),
      m_hash(0),
      m_isNull(false),
      m_isSyncNull(false),
      m_isLoaded(false),
      m_isLogNumSet(false),
      m_instanceNum(NO_INSTANCE_NUM),
      m_writeState(NO_WRITE),
      m_lockState(UNLOCKED),
      m_persistState(PERSIST) {}

Entry::~Entry() = default;

Core::Ref<Entry> Entry::createDummyEntry() {
    Core::Ref<Entry> entry(new Entry());
    entry->setEntryId(ANY_ENTRY_ID);
    return entry;
}

Core::Ref<Entry> Entry::copy() const {
    Core::Ref<Entry> entry(new Entry());
    entry->m_ttl = m_ttl;
    entry->m_entryId = m_entryId;
    entry->m_valueTuple = m_valueTuple;
    entry->m_entryLock = m_entryLock;
    entry->m_transactionId = m_transactionId;
    entry->m_fileData = m_fileData;
    entry->m_pendingUpdate = m_pendingUpdate;
    entry->m_isNull = m_isNull;
    entry->m_isSyncNull = m_isSyncNull;
    entry->m_isLoaded = m_isLoaded;
    entry->m_instanceNum = m_instanceNum;
    entry->m_writeState = m_writeState;
    entry->m_lockState = m_lockState;
    entry->m_persistState = m_persistState;
    if (m_rollbackEntry) entry->m_rollbackEntry = m_rollbackEntry->copy();
    return entry;
}

const char* Entry::getWriteStateAsString(WriteState state) {
    switch (state) {
        case NO_WRITE: return "no_write";
        case PUTTING: return "putting";
        case TAKING: return "taking";
        case REPLACING: return "replacing";
        case TRANSACTING: return "transacting";
        case EXPIRING: return "expiring";
        case SYNCING: return "syncing";
        default: return "bad_state";
    }
}

const char* Entry::getLockStateAsString(LockState state) {
    switch (state) {
        case UNLOCKED: return "unlocked";
        case UNLOCKING: return "unlocking";
        case LOCKING: return "locking";
        case LOCKED: return "locked";
        default: return "bad_lock_state";
    }
}

const char* Entry::getPersistStateAsString(PersistState state) {
    switch (state) {
        case PERSIST: return "persist";
        case PERSISTING: return "persisting";
        case PERSISTED: return "persisted";
        default: return "bad_persist_state";
    }
}

bool Entry::isTransitionState(WriteState write, LockState lock, PersistState) {
    return (write >= PUTTING && write <= CLEANING) || lock == UNLOCKING || lock == LOCKING;
}

void Entry::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    EntryCodec::writeOptional(encoder, m_entryId.get());
    EntryCodec::writeOptional(encoder, m_requestId.get());
    EntryCodec::writeOptional(encoder, m_valueTuple.get());
    EntryCodec::writeOptional(encoder, m_entryLock.get());
    EntryCodec::writeOptional(encoder, m_transactionId.get());
    EntryCodec::writeOptional(encoder, m_rollbackEntry.get());
    encoder.writeInt64(m_ttl);
    encoder.writeInt64(m_logNum);
    encoder.writeUint64(m_digest);
    encoder.writeUint64(m_hash);
    encoder.writeUint32(m_instanceNum);
    encoder.writeInt32(m_writeState);
    encoder.writeInt32(m_lockState);
    encoder.writeInt32(m_persistState);
    encoder.writeBool(m_isNull);
    encoder.writeBool(m_isSyncNull);
    encoder.writeBool(m_isLoaded);
    encoder.writeBool(m_isLogNumSet);
    EntryCodec::writeOptional(encoder, m_pendingUpdate.get());
    encoder.writeEnd();
}

int32_t Entry::deserialize(Core::Decoder& decoder) {
    if (EntryCodec::readHeader(decoder, TYPE) != 0) return -1;

    // Ids and tuples are shared with copies and other entries, so they are
    // read into new objects, never into the ones held. The new tuple keeps
    // the held tuple's definition, against which its image is checked.
    Core::Ref<Core::ResourceId> entryId(new Core::ResourceId());
    if (entryId->deserialize(decoder) != 0) return -1;
    m_entryId = std::move(entryId);

    // A decoded entry always has a request id, empty when none was sent.
    if (EntryCodec::readRequestId(decoder, m_requestId) != 0) return -1;

    Core::Ref<Core::Tuple> tuple(new Core::Tuple(m_valueTuple ? m_valueTuple->getTupleDef() : nullptr));
    if (tuple->deserialize(decoder) != 0) return -1;
    m_valueTuple = std::move(tuple);

    if (EntryCodec::readOptional(decoder, m_entryLock) != 0) return -1;
    if (EntryCodec::readOptional(decoder, m_transactionId) != 0) return -1;
    if (EntryCodec::readOptional(decoder, m_rollbackEntry) != 0) return -1;

    if (EntryCodec::readKept(decoder, &Core::Decoder::readInt64, m_ttl) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readInt64, m_logNum) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readUint64, m_digest) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readUint64, m_hash) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readUint32, m_instanceNum) != 0) return -1;
    if (EntryCodec::readState(decoder, m_writeState) != 0) return -1;
    if (EntryCodec::readState(decoder, m_lockState) != 0) return -1;
    if (EntryCodec::readState(decoder, m_persistState) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readBool, m_isNull) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readBool, m_isSyncNull) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readBool, m_isLoaded) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readBool, m_isLogNumSet) != 0) return -1;

    // The pending update is required to be there (as an object or none):
    // any update class, found by its name; another class leaves none.
    if (decoder.peekTag() == Core::TYPE_NONE) {
        decoder.readNone();
        m_pendingUpdate = nullptr;
    } else {
        const char* updateName = nullptr;
        if (decoder.peekObjectHeader(updateName) != 0) return -1;
        Core::Ref<Core::Object> update = Core::Factory::create(updateName);
        if (!update || update->deserialize(decoder) != 0) return -1;
        m_pendingUpdate = Core::ref_cast<SpaceUpdate>(update);
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void Entry::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<Entry>\n";
    Core::writeIndent(out, indent);
    out << "\t<entry_id>\n";
    if (m_entryId) m_entryId->streamOut(out, format, indent + 2);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</entry_id>\n";
    Core::writeIndent(out, indent);
    out << "\t<value_tuple>\n";
    if (m_valueTuple) m_valueTuple->streamOut(out, format, indent + 2);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</value_tuple>\n";
    Core::writeIndent(out, indent);
    out << "\t<write_state> " << getWriteStateAsString(m_writeState) << " </write_state>\n";
    Core::writeIndent(out, indent);
    out << "\t<lock_state> " << getLockStateAsString(m_lockState) << " </lock_state>\n";
    Core::writeIndent(out, indent);
    out << "\t<persist_state> " << getPersistStateAsString(m_persistState)
        << " </persist_state>\n";
    Core::writeIndent(out, indent);
    out << "\t<ttl> " << m_ttl << " </ttl>\n";
    Core::writeIndent(out, indent);
    out << "\t<digest> " << m_digest << " </digest>\n";
    Core::writeIndent(out, indent);
    out << "\t<hash> " << m_hash << " </hash>\n";
    Core::writeIndent(out, indent);
    out << "\t<is_sync_null> " << boolText(m_isSyncNull) << " </is_sync_null>\n";
    Core::writeIndent(out, indent);
    out << "\t<log_num> " << m_logNum << " </log_num>\n";
    Core::writeIndent(out, indent);
    out << "\t<is_log_num_set> " << boolText(m_isLogNumSet) << " </is_log_num_set>\n";
    Core::writeIndent(out, indent);
    out << "\t<is_null> " << boolText(m_isNull) << " </is_null>\n";
    Core::writeIndent(out, indent);
    if (m_entryLock) {
        out << "\t<entry_lock>\n";
        m_entryLock->streamOut(out, format, indent + 2);
        out << "\n";
        Core::writeIndent(out, indent);
        out << "\t</entry_lock>\n";
    } else {
        out << "\t<entry_lock> null </entry_lock>\n";
    }
    Core::writeIndent(out, indent);
    if (m_transactionId)
        out << "\t<transaction_id> " << m_transactionId->toString() << " </transaction_id>\n";
    else
        out << "\t<transaction_id> null </transaction_id>\n";
    Core::writeIndent(out, indent);
    out << "</Entry>";
}

uint64_t Entry::hash(uint64_t) const { return m_hash; }

Core::Ref<Core::Map> Entry::toMap() const {
    Core::Ref<Core::Map> map(new Core::TreeMap());
    map->insert(Core::Value(ConfigKeys::ENTRY_TTL), Core::Value(m_ttl));
    map->insert(Core::Value(ConfigKeys::ENTRY_ID), Core::Value(m_entryId));
    map->insert(Core::Value(ConfigKeys::ENTRY_DIGEST), Core::Value(m_digest));
    map->insert(Core::Value(ConfigKeys::ENTRY_HASH), Core::Value(m_hash));
    map->insert(Core::Value(ConfigKeys::REQUEST_ID), Core::Value(m_requestId));
    map->insert(Core::Value(ConfigKeys::VALUE_TUPLE), Core::Value(m_valueTuple));
    if (m_entryLock) map->insert(Core::Value(ConfigKeys::ENTRY_LOCK), Core::Value(m_entryLock->toMap()));
    map->insert(Core::Value(ConfigKeys::TRANSACTION_ID), Core::Value(m_transactionId));
    if (m_rollbackEntry)
        map->insert(Core::Value(ConfigKeys::ROLLBACK_ENTRY), Core::Value(m_rollbackEntry->toMap()));
    map->insert(Core::Value(ConfigKeys::FILE_DATA), Core::Value(m_fileData));
    map->insert(Core::Value(ConfigKeys::IS_NULL), Core::Value(m_isNull));
    map->insert(Core::Value(ConfigKeys::IS_SYNC_NULL), Core::Value(m_isSyncNull));
    map->insert(Core::Value(ConfigKeys::IS_LOADED), Core::Value(m_isLoaded));
    map->insert(Core::Value(ConfigKeys::INSTANCE_NUM), Core::Value(m_instanceNum));
    map->insert(Core::Value(ConfigKeys::WRITE_STATE), Core::Value(static_cast<int32_t>(m_writeState)));
    map->insert(Core::Value(ConfigKeys::LOCK_STATE), Core::Value(static_cast<int32_t>(m_lockState)));
    map->insert(Core::Value(ConfigKeys::PERSIST_STATE),
                Core::Value(static_cast<int32_t>(m_persistState)));
    return map;
}

void Entry::fromMap(Core::Map* map) {
    if (!map) return;
    m_ttl = valueOf(map, ConfigKeys::ENTRY_TTL).getInt64();
    m_entryId = objectOf<Core::ResourceId>(map, ConfigKeys::ENTRY_ID);
    m_digest = valueOf(map, ConfigKeys::ENTRY_DIGEST).getUint64();
    m_hash = valueOf(map, ConfigKeys::ENTRY_HASH).getUint64();
    m_requestId = objectOf<Core::ResourceId>(map, ConfigKeys::REQUEST_ID);
    m_valueTuple = objectOf<Core::Tuple>(map, ConfigKeys::VALUE_TUPLE);
    if (Core::Map* lockMap = dynamic_cast<Core::Map*>(valueOf(map, ConfigKeys::ENTRY_LOCK).getObject())) {
        Core::Ref<EntryLock> lock(new EntryLock());
        lock->fromMap(lockMap);
        m_entryLock = lock;
    }
    m_transactionId = objectOf<Core::ResourceId>(map, ConfigKeys::TRANSACTION_ID);
    if (Core::Map* rollbackMap =
            dynamic_cast<Core::Map*>(valueOf(map, ConfigKeys::ROLLBACK_ENTRY).getObject())) {
        Core::Ref<Entry> rollback(new Entry());
        rollback->fromMap(rollbackMap);
        m_rollbackEntry = rollback;
    }
    m_fileData = objectOf<Core::FileData>(map, ConfigKeys::FILE_DATA);
    m_isNull = valueOf(map, ConfigKeys::IS_NULL).getBool();
    m_isSyncNull = valueOf(map, ConfigKeys::IS_SYNC_NULL).getBool();
    m_isLoaded = valueOf(map, ConfigKeys::IS_LOADED).getBool();
    m_instanceNum = valueOf(map, ConfigKeys::INSTANCE_NUM).getUint32();
    m_writeState = static_cast<WriteState>(valueOf(map, ConfigKeys::WRITE_STATE).getInt32());
    m_lockState = static_cast<LockState>(valueOf(map, ConfigKeys::LOCK_STATE).getInt32());
    m_persistState = static_cast<PersistState>(valueOf(map, ConfigKeys::PERSIST_STATE).getInt32());
}

void Entry::setTupleDef(Core::TupleDef* def) {
    // A tuple whose image does not fit def refuses it and stays without a
    // definition; readers of that tuple then see no fields.
    if (def && m_valueTuple && !m_valueTuple->getTupleDef()) m_valueTuple->setTupleDef(def);
    Core::Tuple* keyTuple = m_entryLock ? m_entryLock->getTuple() : nullptr;
    if (def && keyTuple && !keyTuple->getTupleDef()) keyTuple->setTupleDef(def);
    if (m_rollbackEntry) m_rollbackEntry->setTupleDef(def);
    if (m_pendingUpdate) m_pendingUpdate->setTupleDef(def);
}

#include "common/space/main/EntryLock.h"

#include <ostream>

#include "common/ConfigKeys.h"
#include "common/space/main/EntryCodec.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type EntryLock::TYPE("EntryLock");
const Core::TClass<EntryLock> EntryLock::CLASS(EntryLock::TYPE);

EntryLock::EntryLock() : m_ttl(-1), m_expireTime(-1), m_lockCount(0), m_isExpired(false) {}

EntryLock::EntryLock(Core::ResourceId* lockId, Core::Tuple* tuple, int64_t ttl)
    : m_ttl(ttl),
      m_expireTime(-1),
      m_lockId(Core::Ref<Core::ResourceId>::share(lockId)),
      m_tuple(Core::Ref<Core::Tuple>::share(tuple)),
      m_lockCount(0),
      m_isExpired(false) {}

EntryLock::~EntryLock() = default;

void EntryLock::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    // A lock always has both; an absent one is written as none, which no
    // reader accepts, rather than as an id or tuple that was never there.
    if (m_lockId) m_lockId->serialize(encoder); else encoder.writeNone();
    if (m_tuple) m_tuple->serialize(encoder); else encoder.writeNone();
    encoder.writeInt64(m_ttl);
    encoder.writeUint32(static_cast<uint32_t>(m_lockCount));
    encoder.writeBool(m_isExpired);
    encoder.writeString(m_debugInfo.c_str(), m_debugInfo.length() + 1);
    encoder.writeEnd();
}

int32_t EntryLock::deserialize(Core::Decoder& decoder) {
    if (EntryCodec::readHeader(decoder, TYPE) != 0) return -1;
    m_lockId = new Core::ResourceId();
    if (m_lockId->deserialize(decoder) != 0) return -1;
    m_tuple = new Core::Tuple();
    if (m_tuple->deserialize(decoder) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readInt64, m_ttl) != 0) return -1;
    uint32_t count = static_cast<uint32_t>(m_lockCount);
    if (EntryCodec::readKept(decoder, &Core::Decoder::readUint32, count) != 0) return -1;
    m_lockCount = static_cast<int32_t>(count);
    if (EntryCodec::readKept(decoder, &Core::Decoder::readBool, m_isExpired) != 0) return -1;
    if (decoder.peekTag() != Core::TAG_END) {
        if (m_debugInfo.deserialize(decoder) != 0) return -1;
    } else {
        decoder.noteEnd();
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void EntryLock::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<EntryLock>\n";
    Core::writeIndent(out, indent);
    out << "\t<lock_id> ";
    if (m_lockId) out << m_lockId->toString(); else out << "null";
    out << " </lock_id>\n";
    Core::writeIndent(out, indent);
    out << "\t<lock_count> " << static_cast<uint32_t>(m_lockCount) << " </lock_count>\n";
    Core::writeIndent(out, indent);
    out << "\t<ttl> " << m_ttl << " </ttl>\n";
    Core::writeIndent(out, indent);
    out << "\t<expire_time> " << m_expireTime << " </expire_time>\n";
    Core::writeIndent(out, indent);
    out << "\t<is_expired> " << (m_isExpired ? "1" : "0") << " </is_expired>\n";
    Core::writeIndent(out, indent);
    out << "\t<debug_info>\n" << m_debugInfo << "\n";
    Core::writeIndent(out, indent);
    out << "\t</debug_info>\n";
    Core::writeIndent(out, indent);
    out << "</EntryLock>";
}

Core::Ref<Core::Map> EntryLock::toMap() const {
    Core::Ref<Core::Map> map(new Core::TreeMap());
    map->insert(Core::Value(ConfigKeys::LOCK_TTL), Core::Value(m_ttl));
    map->insert(Core::Value(ConfigKeys::KEY_TUPLE), Core::Value(m_tuple));
    map->insert(Core::Value(ConfigKeys::ENTRY_LOCK_ID), Core::Value(m_lockId));
    return map;
}

void EntryLock::fromMap(Core::Map* map) {
    if (!map) return;
    m_lockId = Core::Ref<Core::ResourceId>::share(dynamic_cast<Core::ResourceId*>(
        map->getValue(Core::Value(ConfigKeys::ENTRY_LOCK_ID))->getObject()));
    m_tuple = Core::Ref<Core::Tuple>::share(
        dynamic_cast<Core::Tuple*>(map->getValue(Core::Value(ConfigKeys::KEY_TUPLE))->getObject()));
}

#include "common/space/main/StoredEntry.h"

#include <ostream>

#include "common/space/main/Entry.h"

namespace {

const char* boolText(bool v) { return v ? "true" : "false"; }

}  // namespace

StoredEntry::StoredEntry()
    : m_ttl(-1),
      m_expireTime(-1),
      m_digest(0),
      m_hash(0),
      m_instanceNum(0),
      m_viewNum(0),
      m_writeState(0),
      m_lockState(0),
      m_persistState(0),
      m_isNull(false),
      m_isSyncNull(false),
      m_isEvicted(false),
      m_isLoaded(false),
      m_isMarkedForEvict(false),
      m_ttlExpireCount(0),
      m_lockExpireCount(0) {}

StoredEntry::StoredEntry(Core::ResourceId* entryId, Core::Tuple* tuple, uint32_t instanceNum,
                         uint32_t viewNum, uint64_t ttl)
    : StoredEntry() {
    m_entryId = Core::Ref<Core::ResourceId>::share(entryId);
    m_valueTuple = Core::Ref<Core::Tuple>::share(tuple);
    m_digest = tuple->getDigest();
    m_hash = tuple->hash(0);
    m_instanceNum = instanceNum;
    m_viewNum = viewNum;
    m_ttl = static_cast<int64_t>(ttl);
}

StoredEntry::~StoredEntry() = default;

Core::Ref<StoredEntry> StoredEntry::copy() const {
    Core::Ref<StoredEntry> entry(new StoredEntry());
    entry->m_ttl = m_ttl;
    entry->m_expireTime = m_expireTime;
    entry->m_digest = m_digest;
    entry->m_hash = m_hash;
    entry->m_entryId = m_entryId;
    entry->m_valueTuple = m_valueTuple;
    entry->m_fileData = m_fileData;
    entry->m_instanceNum = m_instanceNum;
    entry->m_viewNum = m_viewNum;
    entry->m_writeState = m_writeState;
    entry->m_lockState = m_lockState;
    entry->m_persistState = m_persistState;
    entry->m_isNull = m_isNull;
    entry->m_isSyncNull = m_isSyncNull;
    entry->m_isEvicted = m_isEvicted;
    entry->m_isLoaded = m_isLoaded;
    entry->m_isMarkedForEvict = m_isMarkedForEvict;
    entry->m_ttlExpireCount = m_ttlExpireCount;
    entry->m_lockExpireCount = m_lockExpireCount;
    return entry;
}

uint64_t StoredEntry::hash(uint64_t seed) const {
    if (m_hash != 0) return m_hash;
    return m_valueTuple ? m_valueTuple->hash(seed) : 0;
}

void StoredEntry::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<StoredEntry>\n";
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
    out << "\t<instance_num> " << m_instanceNum << " </instance_num>\n";
    Core::writeIndent(out, indent);
    out << "\t<view_num> " << m_viewNum << " </view_num>\n";
    Core::writeIndent(out, indent);
    out << "\t<write_state> "
        << Entry::getWriteStateAsString(static_cast<Entry::WriteState>(m_writeState))
        << " </write_state>\n";
    Core::writeIndent(out, indent);
    out << "\t<lock_state> "
        << Entry::getLockStateAsString(static_cast<Entry::LockState>(m_lockState))
        << " </lock_state>\n";
    Core::writeIndent(out, indent);
    out << "\t<persist_state> "
        << Entry::getPersistStateAsString(static_cast<Entry::PersistState>(m_persistState))
        << " </persist_state>\n";
    Core::writeIndent(out, indent);
    out << "\t<ttl> " << m_ttl << " </ttl>\n";
    Core::writeIndent(out, indent);
    out << "\t<expire_time> " << m_expireTime << " </expire_time>\n";
    // These two lines have always been written without a blank before the
    // closing tag; the dump keeps that shape.
    Core::writeIndent(out, indent);
    out << "\t<digest> " << m_digest << "</digest>\n";
    Core::writeIndent(out, indent);
    out << "\t<hash> " << m_hash << "</hash>\n";
    Core::writeIndent(out, indent);
    out << "\t<is_null> " << boolText(m_isNull) << " </is_null>\n";
    Core::writeIndent(out, indent);
    out << "\t<is_sync_null> " << boolText(m_isSyncNull) << " </is_sync_null>\n";
    Core::writeIndent(out, indent);
    out << "\t<is_evicted> " << boolText(m_isEvicted) << " </is_evicted>\n";
    Core::writeIndent(out, indent);
    out << "\t<is_markedForEvict> " << boolText(m_isMarkedForEvict) << " </is_markedForEvict>\n";
    Core::writeIndent(out, indent);
    out << "\t<ttlExpireCount> " << m_ttlExpireCount << " </ttlExpireCount>\n";
    Core::writeIndent(out, indent);
    out << "\t<lockExpireCount> " << m_lockExpireCount << " </lockExpireCount>\n";
    Core::writeIndent(out, indent);
    out << "</StoredEntry>";
}

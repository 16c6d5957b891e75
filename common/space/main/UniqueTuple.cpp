#include "common/space/main/UniqueTuple.h"

#include <ostream>

const Core::Type UniqueTuple::TYPE("UniqueTuple");

UniqueTuple::UniqueTuple() : m_isKeyTuple(false), m_ttl(-1), m_instanceNum(-1) {}

UniqueTuple::UniqueTuple(Core::Tuple* tuple, Core::ResourceId* entryId, int64_t ttl,
                         bool isKeyTuple, int32_t instanceNum)
    : m_entryId(Core::Ref<Core::ResourceId>::share(entryId)),
      m_tuple(Core::Ref<Core::Tuple>::share(tuple)),
      m_isKeyTuple(isKeyTuple),
      m_ttl(ttl),
      m_instanceNum(instanceNum) {}

UniqueTuple::~UniqueTuple() = default;

int64_t UniqueTuple::compare(const Core::Object* other) const {
    const UniqueTuple* row = dynamic_cast<const UniqueTuple*>(other);
    if (!row) return Core::Object::compare(other);
    const Core::ResourceId* a = m_entryId.get();
    const Core::ResourceId* b = row->m_entryId.get();
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    return a->compare(b);
}

uint64_t UniqueTuple::hash(uint64_t seed) const { return m_tuple ? m_tuple->hash(seed) : seed; }

void UniqueTuple::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<UniqueTuple>\n";
    Core::writeIndent(out, indent);
    out << "\t<entry_id>";
    if (m_entryId) m_entryId->streamOut(out, format, 0);
    out << "</entry_id>\n";
    if (m_tuple) {
        m_tuple->streamOut(out, format, indent + 1);
        out << '\n';
    }
    Core::writeIndent(out, indent);
    out << "\t<ttl>" << m_ttl << "</ttl>\n";
    Core::writeIndent(out, indent);
    out << "</UniqueTuple>";
}

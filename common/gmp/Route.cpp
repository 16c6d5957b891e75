#include "common/gmp/Route.h"

#include <ostream>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type Route::TYPE("Route");
const Core::TClass<Route> Route::CLASS(Route::TYPE);

Route::Route() : m_isFixed(false) {}

Route::Route(const Route* other, bool reverse) : m_isFixed(false) {
    if (!other) return;
    const Entries& from = other->m_entries;
    const uint64_t n = from.size();
    for (uint64_t i = 0; i < n; ++i) m_entries.push_back(from[reverse ? n - 1 - i : i]);
}

Route::~Route() = default;

int64_t Route::compare(const Core::Object* other) const {
    const Route* route = dynamic_cast<const Route*>(other);
    if (!route) return Core::Object::compare(other);
    if (route->m_entries.size() != m_entries.size()) return 1;
    for (uint64_t i = 0; i < m_entries.size(); ++i) {
        const int c = m_entries[i].m_memberId.compare(route->m_entries[i].m_memberId);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

void Route::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    encoder.writeBool(m_isFixed);
    for (uint64_t i = 0; i < m_entries.size(); ++i) {
        m_entries[i].m_memberId.serialize(encoder);
        encoder.writeInt32(m_entries[i].m_position);
    }
    encoder.writeEnd();
}

int32_t Route::deserialize(Core::Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.readObjectHeader(name) != 0) return -1;
    bool fixed = false;
    const bool hasFlag = decoder.peekTag() != Core::TAG_END;
    if (decoder.readBool(fixed) != 0) return -1;
    if (hasFlag) m_isFixed = fixed;
    while (decoder.peekTag() != Core::TAG_END) {
        MemberInfo info;
        // A member id that ends early would read as a partial id; only whole
        // entries are kept.
        if (decoder.peekTag() != Core::TYPE_UINT64 || info.m_memberId.deserialize(decoder) != 0 ||
            decoder.getState() != Core::Decoder::STATE_NORMAL)
            return -1;
        // No writer leaves the position out; such an entry gets the
        // position pushBack would have given it.
        info.m_position = static_cast<int32_t>(m_entries.size());
        if (decoder.peekTag() == Core::TAG_END) {
            m_entries.push_back(info);
            break;
        }
        if (decoder.readInt32(info.m_position) != 0) return -1;
        m_entries.push_back(info);
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void Route::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<Route>\n";
    for (uint64_t i = 0; i < m_entries.size(); ++i) {
        Core::writeIndent(out, indent);
        out << "\t" << m_entries[i].m_memberId.toString().c_str() << " " << m_entries[i].m_position
            << "\n";
    }
    Core::writeIndent(out, indent);
    out << "</Route>";
}

void Route::pushBack(const Core::MemberId& id) {
    m_entries.push_back(MemberInfo{id, static_cast<int32_t>(m_entries.size())});
}

uint64_t Route::find(const Core::MemberId& id) const {
    for (uint64_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].m_memberId == id) return i;
    return m_entries.size();
}

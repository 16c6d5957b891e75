#include "common/gmp/GmpRoute.h"

#include <ostream>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type GmpRoute::TYPE("GmpRoute");
const Core::TClass<GmpRoute> GmpRoute::CLASS(GmpRoute::TYPE);

Core::TListIter<Core::MemberId> GmpRoute::find(const Core::MemberId& id) const {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (*it == id) return it;
    return m_entries.end();
}

bool GmpRoute::eraseFirst(const Core::MemberId& id) {
    auto it = find(id);
    if (it == m_entries.end()) return false;
    m_entries.erase(it);
    return true;
}

void GmpRoute::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    encoder.writeBool(m_flag);
    for (const Core::MemberId& id : m_entries) id.serialize(encoder);
    encoder.writeEnd();
}

int32_t GmpRoute::deserialize(Core::Decoder& decoder) {
    if (decoder.peekTag() == Core::TAG_END) return decoder.decodeSequenceEnd();
    const char* name = nullptr;
    if (decoder.readObjectHeader(name) != 0) return -1;
    if (decoder.peekTag() == Core::TAG_END) return decoder.decodeSequenceEnd();
    if (decoder.readBool(m_flag) != 0) return -1;
    while (decoder.remaining() > 0 && decoder.peekTag() != Core::TAG_END) {
        if (m_entries.size() >= MAX_ENTRIES) return -1;
        Core::MemberId id;
        if (id.deserialize(decoder) != 0) return -1;
        m_entries.push_back(id);
    }
    return decoder.decodeSequenceEnd();
}

void GmpRoute::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<GmpRoute>\n";
    for (const Core::MemberId& id : m_entries) {
        Core::writeIndent(out, indent);
        out << "\t" << id.toString().str() << "\n";
    }
    Core::writeIndent(out, indent);
    out << "</GmpRoute>";
}

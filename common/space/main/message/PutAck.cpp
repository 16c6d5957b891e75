#include "common/space/main/message/PutAck.h"

#include <ostream>

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type PutAck::TYPE("PutAck");
const Core::TClass<PutAck> PutAck::CLASS(PutAck::TYPE);

using namespace MessageItems;

const MessageItem<PutAck> PutAck::ITEMS[] = {
    object<&PutAck::m_newEntry, REQUIRED>(),
    object<&PutAck::m_oldEntry, OPTIONAL>(),
};

PutAck::PutAck() = default;

PutAck::PutAck(const SpaceReq* request, Entry* newEntry, Entry* oldEntry)
    : SpaceAck(request),
      m_newEntry(Core::Ref<Entry>::share(newEntry)),
      m_oldEntry(Core::Ref<Entry>::share(oldEntry)) {}

PutAck::~PutAck() = default;

void PutAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t PutAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

void PutAck::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<PutAck>\n";
    Core::writeIndent(out, indent);
    out << "\t<key_tuple>\n";
    if (m_keyTuple) m_keyTuple->streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</key_tuple>\n";
    Core::writeIndent(out, indent);
    out << "\t<new_entry>\n";
    if (m_newEntry) m_newEntry->streamOut(out, format, indent + 1);
    Core::writeIndent(out, indent);
    out << "\t</new_entry>\n";
    if (m_oldEntry) {
        Core::writeIndent(out, indent);
        out << "\t<old_entry>\n";
        m_oldEntry->streamOut(out, format, indent + 1);
        Core::writeIndent(out, indent);
        out << "\t</old_entry>\n";
    }
    Core::writeIndent(out, indent);
    out << "</PutAck>";
}

void PutAck::setTupleDef(Core::TupleDef* def) {
    SpaceAck::setTupleDef(def);
    if (m_newEntry) m_newEntry->setTupleDef(def);
    if (m_oldEntry) m_oldEntry->setTupleDef(def);
}

Core::Ref<Core::Exception> PutAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }

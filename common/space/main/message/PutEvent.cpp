#include "common/space/main/message/PutEvent.h"

#include <ostream>

const Core::Type PutEvent::TYPE("PutEvent");
const Core::TClass<PutEvent> PutEvent::CLASS(PutEvent::TYPE);

using namespace MessageItems;

const MessageItem<PutEvent> PutEvent::ITEMS[] = {
    object<&PutEvent::m_oldEntry, OPTIONAL>(),
    scalar<&PutEvent::m_isSeeded>(),
};

PutEvent::PutEvent() : m_isSeeded(false) {}

PutEvent::PutEvent(Space* space, Entry* entry, Entry* oldEntry, bool isSeeded)
    : SpaceEvent(space, entry), m_oldEntry(Core::Ref<Entry>::share(oldEntry)), m_isSeeded(isSeeded) {}

PutEvent::~PutEvent() = default;

void PutEvent::serialize(Core::Encoder& encoder) const { writeNested<SpaceEvent>(encoder, *this, ITEMS); }

int32_t PutEvent::deserialize(Core::Decoder& decoder) { return readNested<SpaceEvent>(decoder, *this, ITEMS); }

void PutEvent::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<PutEvent>\n";
    if (m_entry) m_entry->streamOut(out, format, indent + 1);
    if (m_oldEntry) {
        out << "\n";
        Core::writeIndent(out, indent);
        out << "\t<old_entry> \n";
        m_oldEntry->streamOut(out, format, indent + 2);
        out << "\n";
        Core::writeIndent(out, indent);
        out << "\t</old_entry>";
    }
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t<isSeeded> " << (m_isSeeded ? "true" : "false") << " </isSeeded>\n";
    Core::writeIndent(out, indent);
    out << "</PutEvent>\n";
}

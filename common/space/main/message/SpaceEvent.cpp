#include "common/space/main/message/SpaceEvent.h"

#include <ostream>

const Core::Type SpaceEvent::TYPE("SpaceEvent");

using namespace MessageItems;

const MessageItem<SpaceEvent> SpaceEvent::ITEMS[] = {
    object<&SpaceEvent::m_entry, OPTIONAL>(),
};

SpaceEvent::SpaceEvent() : m_space(nullptr) {}

SpaceEvent::SpaceEvent(Space* space, Entry* entry) : m_space(space), m_entry(Core::Ref<Entry>::share(entry)) {}

SpaceEvent::~SpaceEvent() = default;

// Written under the base's own name whatever the class, so the classes that
// add nothing that travels share it.
void SpaceEvent::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    writeItems(encoder, *this, ITEMS);
    encoder.writeEnd();
}

int32_t SpaceEvent::deserialize(Core::Decoder& decoder) {
    if (readHeader(decoder, TYPE) != 0 || readItems(decoder, *this, ITEMS) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void SpaceEvent::streamEntry(std::ostream& out, Core::Format format, int indent, const char* name) const {
    Core::writeIndent(out, indent);
    out << "<" << name << ">\n";
    if (m_entry) m_entry->streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</" << name << ">\n";
}

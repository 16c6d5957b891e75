#include "common/gmp/MemberEvent.h"

#include <ostream>

MemberEvent::MemberEvent(Event event, MemberDescriptor* md)
    : m_event(event), m_descriptor(Core::Ref<MemberDescriptor>::share(md)) {}

MemberEvent::~MemberEvent() = default;

void MemberEvent::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<MemberEvent>\n";
    if (m_descriptor) m_descriptor->streamOut(out, format, indent + 2);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t<event> " << getEventAsString(m_event) << " </event>\n";
    Core::writeIndent(out, indent);
    out << "</MemberEvent>";
}

const char* MemberEvent::getEventAsString(int32_t event) {
    switch (event) {
        case add_member_event: return "add_member_event";
        case update_member_event: return "update_member_event";
        case remove_member_event: return "remove_member_event";
        default: return "bad_event";
    }
}

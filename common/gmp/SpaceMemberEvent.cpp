#include "common/gmp/SpaceMemberEvent.h"

#include <ostream>

namespace {

// A copy of the member's descriptor as it is now; when the descriptor cannot
// be cloned, a copy of its fields sharing the member descriptor.
Core::Ref<SpaceMemberDescriptor> snapshot(SpaceMember* member) {
    SpaceMemberDescriptor* smd = member ? member->getSpaceMemberDescriptor() : nullptr;
    if (!smd) return Core::Ref<SpaceMemberDescriptor>();
    Core::Ref<SpaceMemberDescriptor> copy = Core::ref_cast<SpaceMemberDescriptor>(smd->clone());
    if (copy) return copy;
    copy = new SpaceMemberDescriptor(smd->getSpaceName(), smd->getMemberDescriptor(), smd->getPeerState());
    copy->setAcceptState(smd->getAcceptState());
    return copy;
}

}  // namespace

SpaceMemberEvent::SpaceMemberEvent(const Core::StringValue& spaceName, Event event,
                                   SpaceMember* member, uint32_t viewNum, uint32_t sequenceNum)
    : m_spaceName(spaceName),
      m_event(event),
      m_member(Core::Ref<SpaceMember>::share(member)),
      m_descriptor(snapshot(member)),
      m_viewNum(viewNum),
      m_sequenceNum(sequenceNum) {}

SpaceMemberEvent::~SpaceMemberEvent() = default;

void SpaceMemberEvent::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<SpaceMemberEvent>\n";
    if (m_descriptor) m_descriptor->streamOut(out, format, indent + 1);
    out << "\n";
    MemberDescriptor* md = m_descriptor ? m_descriptor->getMemberDescriptor() : nullptr;
    Core::writeIndent(out, indent);
    out << "\t<member_id> " << (md ? md->getMemberId().toString() : Core::StringValue())
        << " </member_id>\n";
    Core::writeIndent(out, indent);
    out << "\t<space_name> " << m_spaceName << " </space_name>\n";
    Core::writeIndent(out, indent);
    out << "\t<event> " << getEventAsString(m_event) << " </event>\n";
    Core::writeIndent(out, indent);
    out << "\t<viewNum> " << m_viewNum << " </viewNum>\n";
    Core::writeIndent(out, indent);
    out << "\t<sequence_num> " << m_sequenceNum << " </sequence_num>\n";
    Core::writeIndent(out, indent);
    out << "</SpaceMemberEvent>";
}

const char* SpaceMemberEvent::getEventAsString(int32_t event) {
    switch (event) {
        case no_event: return "no_event";
        case add_member_event: return "add_member_event";
        case remove_member_event: return "remove_member_event";
        case update_member_event: return "update_member_event";
        default: return "bad_event";
    }
}

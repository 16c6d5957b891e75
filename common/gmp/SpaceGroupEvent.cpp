#include "common/gmp/SpaceGroupEvent.h"

#include <ostream>

SpaceGroupEvent::SpaceGroupEvent(SpaceGroup* group, uint32_t sequenceNum,
                                 const Core::StringValue& clusterId)
    : m_spaceName(group->getSpaceName()),
      m_events(new Core::Vector()),
      m_clusterId(clusterId),
      m_viewNum(group->getViewNum()),
      m_viewState(group->getViewState()),
      m_seederState(group->getSeederState()),
      m_sequenceNum(sequenceNum),
      m_hadLocalMember(group->getLocalSpaceMember() != nullptr),
      m_isInitial(false) {}

SpaceGroupEvent::~SpaceGroupEvent() = default;

void SpaceGroupEvent::addSpaceMemberEvent(SpaceMemberEvent* event) {
    if (!event) return;
    m_events->insert(Core::Value(event));
    m_viewNum = event->getViewNum();
}

void SpaceGroupEvent::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<SpaceGroupEvent>\n";
    Core::writeIndent(out, indent);
    out << "\t<is_initial> " << (m_isInitial ? "true" : "false") << " </is_initial>\n";
    Core::writeIndent(out, indent);
    out << "\t<view_state> " << SpaceGroup::getViewStateAsStr(m_viewState) << " </view_state>\n";
    Core::writeIndent(out, indent);
    out << "\t<seeder_state> " << SpaceGroup::getSeederStateAsStr(m_seederState) << " </seeder_state>\n";
    Core::writeIndent(out, indent);
    out << "\t<viewNum> " << m_viewNum << " </viewNum>\n";
    Core::writeIndent(out, indent);
    out << "\t<sequence_num> " << m_sequenceNum << " </sequence_num>\n";
    Core::writeIndent(out, indent);
    out << "\t<space_member_events>\n";
    m_events->streamOut(out, format, indent + 2);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</space_member_events>\n";
    Core::writeIndent(out, indent);
    out << "</SpaceGroupEvent>";
}

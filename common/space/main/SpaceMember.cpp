#include "common/space/main/SpaceMember.h"

#include <ostream>

#include "common/gmp/SpaceGroup.h"

SpaceMember::SpaceMember(GmpActor* gmpActor, SpaceGroup* spaceGroup, Member* member,
                         SpaceMemberDescriptor::PeerState peerState)
    : m_gmpActor(gmpActor),
      m_spaceGroup(spaceGroup),
      m_smd(new SpaceMemberDescriptor(spaceGroup ? spaceGroup->getSpaceName() : Core::StringValue(),
                                      member ? member->getDescriptor() : nullptr, peerState)),
      m_member(Core::Ref<Member>::share(member)) {}

SpaceMember::~SpaceMember() = default;

int64_t SpaceMember::compare(const Core::Object* other) const {
    const SpaceMember* o = dynamic_cast<const SpaceMember*>(other);
    if (!o || !m_member || !o->m_member) return Core::Object::compare(other);
    return m_member->compare(o->m_member.get());
}

bool SpaceMember::isSeeder() const {
    const SpaceMemberDescriptor::PeerState s = m_smd->getPeerState();
    return s == SpaceMemberDescriptor::leech_to_seeder_state ||
           s == SpaceMemberDescriptor::seeder_state ||
           s == SpaceMemberDescriptor::seeder_to_leech_state;
}

void SpaceMember::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<SpaceMember>\n";
    Core::writeIndent(out, indent);
    out << "\t<is_preparing>" << (m_isPreparing ? "true" : "false") << "</is_preparing>\n";
    Core::writeIndent(out, indent);
    out << "\t<space_member_descriptor>\n";
    m_smd->streamOut(out, format, indent + 2);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</space_member_descriptor>\n";
    Core::writeIndent(out, indent);
    out << "</SpaceMember>";
}

#include "common/space/main/LocalSpaceMember.h"

#include <ostream>

LocalSpaceMember::LocalSpaceMember(GmpActor* gmpActor, SpaceGroup* spaceGroup, Member* localMember,
                                   SpaceMemberDescriptor::PeerState peerState)
    : SpaceMember(gmpActor, spaceGroup, localMember, peerState) {}

LocalSpaceMember::~LocalSpaceMember() = default;

void LocalSpaceMember::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<LocalSpaceMember>\n";
    SpaceMember::streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</LocalSpaceMember>";
}

#include "common/gmp/RemoteSpaceMember.h"

#include <ostream>

RemoteSpaceMember::RemoteSpaceMember(GmpActor* gmpActor, SpaceGroup* spaceGroup,
                                     RemoteMember* member, SpaceMemberDescriptor::PeerState peerState)
    : SpaceMember(gmpActor, spaceGroup, member, peerState) {}

RemoteSpaceMember::~RemoteSpaceMember() = default;

void RemoteSpaceMember::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<RemoteSpaceMember>\n";
    SpaceMember::streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</RemoteSpaceMember>";
}

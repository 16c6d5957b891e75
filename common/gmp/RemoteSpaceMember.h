#pragma once

#include <iosfwd>

#include "common/gmp/metaspace/RemoteMember.h"
#include "common/space/main/SpaceMember.h"

// A peer's place in one space, as a space group keeps it.
class RemoteSpaceMember : public SpaceMember {
public:
    RemoteSpaceMember(GmpActor* gmpActor, SpaceGroup* spaceGroup, RemoteMember* member,
                      SpaceMemberDescriptor::PeerState peerState);
    ~RemoteSpaceMember() override;

    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
};

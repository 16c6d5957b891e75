#pragma once

#include "common/space/main/SpaceMember.h"

// The local member's place in one space.
class LocalSpaceMember : public SpaceMember {
public:
    LocalSpaceMember(GmpActor* gmpActor, SpaceGroup* spaceGroup, Member* localMember,
                     SpaceMemberDescriptor::PeerState peerState);
    ~LocalSpaceMember() override;

    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
};

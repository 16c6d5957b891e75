#pragma once

#include <iosfwd>

#include "common/gmp/metaspace/Member.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

class GmpActor;
class SpaceGroup;

// How the membership layer's space group sees a metaspace member inside one
// space. Changed on the membership actor only.
class SpaceMember : public Core::Object {
public:
    // The descriptor shares the member's descriptor and starts accepted.
    SpaceMember(GmpActor* gmpActor, SpaceGroup* spaceGroup, Member* member,
                SpaceMemberDescriptor::PeerState peerState);
    ~SpaceMember() override = 0;

    // The members' order; anything else by the root order.
    int64_t compare(const Core::Object* other) const override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Peer states 2, 3 and 4 seed the space.
    virtual bool isSeeder() const;

    GmpActor* getGmpActor() const { return m_gmpActor; }
    SpaceGroup* getSpaceGroup() const { return m_spaceGroup; }
    Member* getMember() const { return m_member.get(); }
    SpaceMemberDescriptor* getSpaceMemberDescriptor() const { return m_smd.get(); }
    bool isPreparing() const { return m_isPreparing; }
    void setPreparing(bool on) { m_isPreparing = on; }

private:
    GmpActor* m_gmpActor;
    SpaceGroup* m_spaceGroup;
    Core::Ref<SpaceMemberDescriptor> m_smd;
    Core::Ref<Member> m_member;
    bool m_isPreparing = false;
};

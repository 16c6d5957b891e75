#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/MemberDescriptor.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// One participant's place in one space: the space, its member descriptor,
// its peer state there and whether the descriptor is accepted.
class SpaceMemberDescriptor : public Core::Object {
public:
    enum PeerState : int32_t {
        no_peer_state = 0,
        leech_state = 1,
        leech_to_seeder_state = 2,
        seeder_state = 3,
        seeder_to_leech_state = 4,
        seeder_to_drop_state = 5,
        remote_client_state = 10,
    };
    enum AcceptState : int32_t { preparing = 0, accepted = 1 };

    SpaceMemberDescriptor();
    SpaceMemberDescriptor(const Core::StringValue& spaceName, MemberDescriptor* md,
                          PeerState peerState);
    ~SpaceMemberDescriptor() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The member descriptors' order; space name and states take no part.
    int64_t compare(const Core::Object* other) const override;
    // The member descriptor's hash, 0 without one.
    uint64_t hash(uint64_t seed) const override;
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    MemberDescriptor* getMemberDescriptor() const { return m_memberDescriptor.get(); }
    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    PeerState getPeerState() const { return m_peerState; }
    void setPeerState(PeerState state) { m_peerState = state; }
    AcceptState getAcceptState() const { return m_acceptState; }
    void setAcceptState(AcceptState state) { m_acceptState = state; }

    static const char* getPeerStateAsString(int32_t state);
    static const char* getAcceptStateAsString(int32_t state);

    static const Core::Type TYPE;
    static const Core::TClass<SpaceMemberDescriptor> CLASS;

private:
    Core::Ref<MemberDescriptor> m_memberDescriptor;
    Core::StringValue m_spaceName;
    PeerState m_peerState;
    AcceptState m_acceptState;
};

#include "common/space/main/SpaceMemberDescriptor.h"

#include <cstring>
#include <ostream>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type SpaceMemberDescriptor::TYPE("SpaceMemberDescriptor");
const Core::TClass<SpaceMemberDescriptor> SpaceMemberDescriptor::CLASS(SpaceMemberDescriptor::TYPE);

SpaceMemberDescriptor::SpaceMemberDescriptor() : m_peerState(no_peer_state), m_acceptState(accepted) {}

SpaceMemberDescriptor::SpaceMemberDescriptor(const Core::StringValue& spaceName,
                                             MemberDescriptor* md, PeerState peerState)
    : m_memberDescriptor(Core::Ref<MemberDescriptor>::share(md)),
      m_spaceName(spaceName),
      m_peerState(peerState),
      m_acceptState(accepted) {}

SpaceMemberDescriptor::~SpaceMemberDescriptor() = default;

int64_t SpaceMemberDescriptor::compare(const Core::Object* other) const {
    const SpaceMemberDescriptor* o = dynamic_cast<const SpaceMemberDescriptor*>(other);
    if (!o || !m_memberDescriptor || !o->m_memberDescriptor) return Core::Object::compare(other);
    return m_memberDescriptor->compare(o->m_memberDescriptor.get());
}

uint64_t SpaceMemberDescriptor::hash(uint64_t seed) const {
    return m_memberDescriptor ? m_memberDescriptor->hash(seed) : 0;
}

void SpaceMemberDescriptor::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    encoder.writeInt32(m_peerState);
    encoder.writeInt32(m_acceptState);
    m_spaceName.serialize(encoder);
    if (m_memberDescriptor)
        m_memberDescriptor->serialize(encoder);
    else
        encoder.writeNone();
    encoder.writeEnd();
}

int32_t SpaceMemberDescriptor::deserialize(Core::Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER) return -1;
    if (decoder.readObjectHeader(name) != 0 || !name || std::strcmp(name, TYPE.getName()) != 0)
        return -1;
    if (decoder.peekTag() == Core::TAG_END) return decoder.decodeSequenceEnd();
    int32_t peer = 0;
    if (decoder.readInt32(peer) != 0) return -1;
    m_peerState = static_cast<PeerState>(peer);
    if (decoder.peekTag() == Core::TAG_END) return decoder.decodeSequenceEnd();
    int32_t accept = 0;
    if (decoder.readInt32(accept) != 0) return -1;
    m_acceptState = static_cast<AcceptState>(accept);
    if (m_spaceName.deserialize(decoder) != 0) return -1;
    Core::Ref<MemberDescriptor> md(new MemberDescriptor());
    if (md->deserialize(decoder) != 0) return -1;
    m_memberDescriptor = md;
    return decoder.decodeSequenceEnd();
}

void SpaceMemberDescriptor::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<SpaceMemberDescriptor>\n";
    Core::writeIndent(out, indent);
    out << "\t<space_name> " << m_spaceName << " </space_name>\n";
    Core::writeIndent(out, indent);
    out << "\t<peer_state> " << getPeerStateAsString(m_peerState) << " </peer_state>\n";
    Core::writeIndent(out, indent);
    out << "\t<accept_state> " << getAcceptStateAsString(m_acceptState) << " </accept_state>\n";
    if (m_memberDescriptor) m_memberDescriptor->streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</SpaceMemberDescriptor>";
}

const char* SpaceMemberDescriptor::getPeerStateAsString(int32_t state) {
    switch (state) {
        case no_peer_state: return "no_peer_state";
        case leech_state: return "leech_state";
        case leech_to_seeder_state: return "leech_to_seeder_state";
        case seeder_state: return "seeder_state";
        case seeder_to_leech_state: return "seeder_to_leech_state";
        case seeder_to_drop_state: return "seeder_to_drop_state";
        case remote_client_state: return "remote_client_state";
        default: return "bad peer_state";
    }
}

const char* SpaceMemberDescriptor::getAcceptStateAsString(int32_t state) {
    switch (state) {
        case preparing: return "preparing";
        case accepted: return "accepted";
        default: return "bad accept_state";
    }
}

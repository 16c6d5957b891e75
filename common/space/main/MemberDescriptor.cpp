#include "common/space/main/MemberDescriptor.h"

#include <cstring>
#include <ostream>
#include <string>

#include "core/algorithms/Lookup3.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Utils.h"

const Core::Type MemberDescriptor::TYPE("MemberDescriptor");
const Core::TClass<MemberDescriptor> MemberDescriptor::CLASS(MemberDescriptor::TYPE);

MemberDescriptor::MemberDescriptor()
    : m_memberName("member"),
      m_seqNum(0),
      m_ip(0),
      m_port(0),
      m_startSec(0),
      m_startMsec(0),
      m_weight(0),
      m_processId(0),
      m_role(no_role) {}

MemberDescriptor::MemberDescriptor(const Core::StringValue& name, uint32_t ip, uint16_t port,
                                   uint64_t idValue, uint16_t idExtra, uint32_t weight)
    : m_memberId(idValue, ip, port, idExtra),
      m_seqNum(0),
      m_ip(ip),
      m_port(port),
      m_startSec(idValue),
      m_startMsec(idExtra),
      m_weight(weight),
      m_processId(0),
      m_role(no_role) {
    setMemberName(name);
}

MemberDescriptor::~MemberDescriptor() = default;

void MemberDescriptor::setMemberId(const Core::MemberId& id) {
    m_memberId = id;
    m_ip = id.getAddress();
    m_port = id.getPort();
    m_startSec = id.getSeconds();
    m_startMsec = id.getMilliseconds();
}

void MemberDescriptor::setMemberName(const Core::StringValue& name) {
    m_memberName = name.isEmpty() ? Core::StringValue::getEmptyString() : name;
    Core::TVector<std::string> parts = Core::Utils::tokenize(name.str(), ".");
    if (parts.size() == 0)
        m_hostName = Core::StringValue::getEmptyString();
    else if (parts.size() < 2)
        m_hostName = Core::StringValue(parts[0]);
    else
        m_hostName = Core::StringValue(parts[parts.size() - 2]);
}

namespace {
template <class T>
int64_t threeWay(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}
}  // namespace

int64_t MemberDescriptor::compare(const Core::Object* other) const {
    const MemberDescriptor* o = dynamic_cast<const MemberDescriptor*>(other);
    if (!o) return Core::Object::compare(other);
    if (int64_t c = threeWay(m_weight, o->m_weight)) return c;
    if (int64_t c = threeWay(o->m_seqNum, m_seqNum)) return c;
    if (int64_t c = threeWay(o->m_startSec, m_startSec)) return c;
    if (int64_t c = threeWay(o->m_startMsec, m_startMsec)) return c;
    if (int64_t c = threeWay(m_ip, o->m_ip)) return c;
    if (int64_t c = threeWay(m_port, o->m_port)) return c;
    return threeWay(o->m_processId, m_processId);
}

uint64_t MemberDescriptor::hash(uint64_t seed) const {
    const uint32_t word = m_weight;
    return m_memberName.hash(seed) + Core::hashWords(&word, 1, seed);
}

void MemberDescriptor::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    m_memberName.serialize(encoder);
    m_memberId.serialize(encoder);
    encoder.writeUint32(m_weight);
    encoder.writeUint64(m_seqNum);
    if (m_context)
        m_context->serialize(encoder);
    else
        encoder.writeNone();
    if (m_identity)
        m_identity->serialize(encoder);
    else
        encoder.writeNone();
    encoder.writeUint64(static_cast<uint64_t>(m_processId));
    m_processName.serialize(encoder);
    encoder.writeEnd();
}

int32_t MemberDescriptor::deserialize(Core::Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER) return -1;
    if (decoder.readObjectHeader(name) != 0 || !name || std::strcmp(name, TYPE.getName()) != 0)
        return -1;
    Core::StringValue memberName;
    if (memberName.deserialize(decoder) != 0) return -1;
    setMemberName(memberName);
    Core::MemberId id;
    if (id.deserialize(decoder) != 0) return -1;
    setMemberId(id);
    // Shorter encodings end early; the remaining fields keep their values.
    if (decoder.peekTag() == Core::TAG_END) return decoder.decodeSequenceEnd();
    if (decoder.readUint32(m_weight) != 0) return -1;
    if (decoder.peekTag() == Core::TAG_END) return decoder.decodeSequenceEnd();
    if (decoder.readUint64(m_seqNum) != 0) return -1;
    // An end tag in the context slot would leave it in the identity slot,
    // which never starts an identity: such an encoding is refused.
    int32_t tag = decoder.peekTag();
    if (tag == Core::TYPE_NONE) {
        decoder.readNone();
        m_context.reset();
    } else if (tag > Core::TAG_END) {
        return -1;
    } else {
        Core::Ref<Core::Blob> context(new Core::Blob());
        if (context->deserialize(decoder) != 0) return -1;
        m_context = context;
    }
    tag = decoder.peekTag();
    if (tag == Core::TYPE_NONE) {
        decoder.readNone();
        m_identity.reset();
    } else if (tag != Core::TAG_OBJECT_HEADER) {
        return -1;
    } else {
        Core::Ref<Core::X509Identity> identity(new Core::X509Identity());
        if (identity->deserialize(decoder) != 0) return -1;
        m_identity = identity;
    }
    if (decoder.peekTag() == Core::TAG_END) return decoder.decodeSequenceEnd();
    uint64_t pid = 0;
    if (decoder.readUint64(pid) != 0) return -1;
    m_processId = static_cast<int64_t>(pid);
    if (decoder.peekTag() == Core::TAG_END) return decoder.decodeSequenceEnd();
    Core::StringValue processName;
    if (processName.deserialize(decoder) != 0) return -1;
    m_processName = processName.isEmpty() ? Core::StringValue::getEmptyString() : processName;
    return decoder.decodeSequenceEnd();
}

void MemberDescriptor::streamOut(std::ostream& out, Core::Format, int indent) const {
    auto line = [&](const char* tag) -> std::ostream& {
        Core::writeIndent(out, indent);
        return out << "\t<" << tag << "> ";
    };
    Core::writeIndent(out, indent);
    out << "<MemberDescriptor>\n";
    line("member_name") << m_memberName << " </member_name>\n";
    line("host_name") << m_hostName << " </host_name>\n";
    line("member_id") << m_memberId.toString() << " </member_id>\n";
    line("weight") << m_weight << " </weight>\n";
    line("process_id") << static_cast<uint64_t>(m_processId) << " </process_id>\n";
    line("process_name") << m_processName << " </process_name>\n";
    line("seqNum") << m_seqNum << " </seqNum>\n";
    line("role") << getRoleAsString(m_role) << " </role>\n";
    if (m_identity) line("identity") << "BIN(" << m_identity->getName() << ") </identity>\n";
    Core::writeIndent(out, indent);
    out << "</MemberDescriptor>";
}

Core::StringValue MemberDescriptor::getInfo() const {
    std::string text = m_memberName.str();
    text += " (";
    text += m_memberId.toString().str();
    text += ", ";
    text += getIpAsStr().str();
    text += ":";
    text += std::to_string(m_port);
    text += ")";
    return Core::StringValue(text);
}

Core::StringValue MemberDescriptor::getIpAsStr() const {
    return std::to_string((m_ip >> 24) & 0xFF) + "." + std::to_string((m_ip >> 16) & 0xFF) + "." +
           std::to_string((m_ip >> 8) & 0xFF) + "." + std::to_string(m_ip & 0xFF);
}

const char* MemberDescriptor::getRoleAsString(int32_t role) {
    switch (role) {
        case no_role: return "no_role";
        case member: return "member";
        case manager: return "manager";
        case dropped: return "dropped";
        case remote: return "remote";
        default: return "bad_role";
    }
}

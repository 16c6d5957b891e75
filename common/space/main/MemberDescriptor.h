#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/lang/Blob.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/security/cred/Subject.h"
#include "core/security/cred/X509Identity.h"
#include "core/services/basic/MemberId.h"

// The identity record of one participant of a metaspace: member id, names,
// process, weight, sequence number, role and credentials. Travels inside the
// membership messages by counted reference.
class MemberDescriptor : public Core::Object {
public:
    enum Role : int32_t { no_role = 0, member = 1, manager = 2, dropped = 3, remote = 10 };

    // Member name "member", everything else zero or empty.
    MemberDescriptor();
    // Member id (idValue, ip, port, idExtra); own address and port ip and port.
    MemberDescriptor(const Core::StringValue& name, uint32_t ip, uint16_t port, uint64_t idValue,
                     uint16_t idExtra, uint32_t weight);
    ~MemberDescriptor() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The member order: weight (higher greater), sequence number (lower
    // greater), start seconds and milliseconds (earlier greater), address and
    // port (higher greater), process id (lower greater). 0 names one member.
    int64_t compare(const Core::Object* other) const override;
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    // The member name's hash plus the weight's, so ring positions depend on
    // nothing but the name and the weight.
    uint64_t hash(uint64_t seed) const override;

    // Also derives the host name: the next-to-last "."-separated part when
    // there are two or more, else the first.
    void setMemberName(const Core::StringValue& name);
    const Core::StringValue& getMemberName() const { return m_memberName; }
    const Core::StringValue& getHostName() const { return m_hostName; }

    const Core::MemberId& getMemberId() const { return m_memberId; }
    void setMemberId(const Core::MemberId& id);
    uint32_t getIp() const { return m_ip; }
    uint16_t getPort() const { return m_port; }
    uint32_t getWeight() const { return m_weight; }
    void setWeight(uint32_t weight) { m_weight = weight; }
    uint64_t getSeqNum() const { return m_seqNum; }
    void setSeqNum(uint64_t seqNum) { m_seqNum = seqNum; }
    int64_t getProcessId() const { return m_processId; }
    void setProcessId(int64_t pid) { m_processId = pid; }
    const Core::StringValue& getProcessName() const { return m_processName; }
    void setProcessName(const Core::StringValue& name) { m_processName = name; }
    Role getRole() const { return m_role; }
    void setRole(Role role) { m_role = role; }
    Core::Blob* getContext() const { return m_context.get(); }
    void setContext(Core::Blob* context) { m_context = Core::Ref<Core::Blob>::share(context); }
    Core::X509Identity* getIdentity() const { return m_identity.get(); }
    void setIdentity(Core::X509Identity* identity) {
        m_identity = Core::Ref<Core::X509Identity>::share(identity);
    }
    Core::Subject* getSubject() const { return m_subject.get(); }
    void setSubject(Core::Subject* subject) { m_subject = Core::Ref<Core::Subject>::share(subject); }

    // Name, " (", member id text, ", ", dotted address, ":", port, ")".
    Core::StringValue getInfo() const;
    Core::StringValue getIpAsStr() const;
    static const char* getRoleAsString(int32_t role);

    static const Core::Type TYPE;
    static const Core::TClass<MemberDescriptor> CLASS;

private:
    Core::MemberId m_memberId;
    Core::Ref<Core::Blob> m_context;
    Core::StringValue m_memberName;
    Core::StringValue m_hostName;
    uint64_t m_seqNum;
    uint32_t m_ip;
    uint16_t m_port;
    uint64_t m_startSec;
    uint16_t m_startMsec;
    uint32_t m_weight;
    int64_t m_processId;
    Core::StringValue m_processName;
    Role m_role;
    Core::Ref<Core::X509Identity> m_identity;
    Core::Ref<Core::Subject> m_subject;
};

#include "common/gmp/metaspace/LocalMember.h"

#include <ostream>
#include <string>

#include "common/gmp/GmpActor.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/GmpErrors.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/transport/GmpTransport.h"
#include "core/collection/TreeMap.h"

LocalMember::LocalMember(GmpActor* gmpActor, MemberDescriptor* descriptor)
    : Member(gmpActor, descriptor), m_controller(false) {
    Core::Ref<Core::TreeMap> tick(new Core::TreeMap());
    tick->insert(Core::Value("name"), Core::Value("gmp.metaspace.manager_mc_heartbeat_timer"));
    m_mcHeartbeatTimer = new Core::Timer(gmpActor, tick.get(), 1);
}

LocalMember::~LocalMember() { m_mcHeartbeatTimer->cancel(); }

Core::Ref<Core::Exception> LocalMember::setRole(MemberDescriptor::Role role) {
    if (m_descriptor) m_descriptor->setRole(role);
    MemberManager* manager = m_gmpActor ? m_gmpActor->getMemberManager() : nullptr;
    Group* group = manager ? manager->getGroup() : nullptr;
    const bool multicast = group && group->getMulticastDiscovery() == 1;
    switch (role) {
        case MemberDescriptor::no_role:
        case MemberDescriptor::member:
            if (multicast) m_mcHeartbeatTimer->cancel();
            break;
        case MemberDescriptor::manager:
            if (multicast) {
                m_mcHeartbeatTimer->cancel();
                XQ_RETURN_IF_ERROR(m_mcHeartbeatTimer->start(MANAGER_MC_HEARTBEAT_TIME, false));
            }
            if (group) group->setSequenceNum(group->getSequenceNum() + 1);
            break;
        default:
            return XQ_ERROR(GmpErrors::BAD_MEMBER_ROLE,
                            Core::StringValue("member_role=" + std::to_string(role)));
    }
    if (group && group->getGmpTransport()) group->getGmpTransport()->setRole(role);
    return nullptr;
}

void LocalMember::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<LocalMember>\n";
    Member::streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</LocalMember>";
}

void LocalMember::initMemberConfig(const Core::StringValue&, Core::Map* config) {
    if (m_memberConfig.get() == config) return;
    m_memberConfig = Core::Ref<Core::Map>::share(config);
}

Core::Map* LocalMember::getMemberConfig(const Core::StringValue&) const {
    return m_memberConfig.get();
}

#include "common/gmp/transport/GmpTransport.h"

#include "core/system/Log.h"

GmpTransport::GmpTransport()
    : m_group(nullptr), m_actor(nullptr), m_role(MemberDescriptor::no_role), m_drops(0) {}

GmpTransport::~GmpTransport() = default;

void GmpTransport::init(const Core::StringValue& name, Group* group, GmpActor* actor) {
    m_name = name;
    m_group = group;
    m_actor = actor;
}

void GmpTransport::stop() { m_outbox.clear(); }

Core::Ref<Core::Exception> GmpTransport::setRole(MemberDescriptor::Role role) {
    XQ_LOG(m_name, Core::LogDefs::FINE,
           "GmpTransport::setRole old role = " << MemberDescriptor::getRoleAsString(m_role)
                                               << " new role = "
                                               << MemberDescriptor::getRoleAsString(role));
    switch (m_role) {
        case MemberDescriptor::no_role:
        case MemberDescriptor::member:
            m_role = role;
            break;
        case MemberDescriptor::manager:
            // A demoted manager's updates are no longer its to complete; left
            // a manager chain it would judge the new manager's updates as its
            // own and never pass them on.
            if (role == MemberDescriptor::member) m_outbox.clear();
            m_role = role;
            break;
        default:
            break;
    }
    return nullptr;
}

Core::Ref<Core::Exception> GmpTransport::sendMsg(const Core::Value& payload) {
    m_outbox.push_back(payload);
    return nullptr;
}

Core::Ref<Core::Exception> GmpTransport::notifyDrop(const Core::MemberId&) {
    ++m_drops;
    return nullptr;
}

Core::Ref<Core::Exception> GmpTransport::processChainTimeout() { return nullptr; }

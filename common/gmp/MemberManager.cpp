#include "common/gmp/MemberManager.h"

#include "common/gmp/Gmp.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/ConfigKeys.h"
#include "common/gmp/GmpErrors.h"
#include "common/metaspace/MetaspaceRequest.h"
#include "core/security/utils/SecurityErrors.h"

MemberManager::MemberManager(Gmp* gmp)
    : m_gmp(gmp),
      m_group(new Group()),
      m_localMember(new LocalMember(gmp->getGmpActor(), nullptr)),
      m_state(state_none),
      m_rxBufferSize(RX_BUFFER_SIZE),
      m_advisoryManager(nullptr),
      m_managerChanges(0) {}

MemberManager::~MemberManager() = default;

void MemberManager::initLocalMember(MemberDescriptor* md, Core::Map* configuration) {
    m_localMember->setDescriptor(md);
    m_localMember->initMemberConfig(Core::StringValue(), configuration);
}

void MemberManager::onManagerChange(Member*, Member*) { ++m_managerChanges; }

Core::Ref<Core::Exception> MemberManager::init(Metaspace*, Gmp* gmp, Core::Transport* discovery,
                                               Core::Transport* unicast,
                                               Core::Dispatcher* dispatcher,
                                               Core::Map* configuration) {
    int32_t multicast = 1;
    if (configuration) {
        const Core::Value* rx = configuration->getValue(Core::Value(ConfigKeys::RX_BUFFER_SIZE));
        if (rx && !rx->isNone()) m_rxBufferSize = rx->getUint64();
        const Core::Value* kind = configuration->getValue(Core::Value(ConfigKeys::GMP_TRANSPORT));
        if (kind && kind->getString() && std::string(kind->getString()->c_str()) == "tcp")
            multicast = 0;
        m_localMember->initMemberConfig(Core::StringValue(), configuration);
    }
    m_group->setMulticastDiscovery(multicast);
    XQ_RETURN_IF_ERROR(m_group->init(gmp, discovery, unicast, dispatcher));
    return nullptr;
}

void MemberManager::stop() { m_group->stop(); }

Core::Ref<Core::Exception> MemberManager::processMetaspaceRequest(MetaspaceRequest* request) {
    m_pending.note(request->getName());
    Core::Ref<Core::Exception> err =
        XQ_ERROR(GmpErrors::BAD_STATE, "membership state machine not running");
    request->setResponseIfEmpty(err.get());
    request->give();
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processRemoteAuthentication(MetaspaceRequest* request) {
    m_pending.note(request->getName());
    Core::Ref<Core::Exception> err = XQ_ERROR(Core::SecurityErrors::SECURITY_ERROR,
                                              "No controllers available to authenticate through proxy");
    request->setResponseIfEmpty(err.get());
    request->give();
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processMessage(const Core::StringValue& name, Core::Map*,
                                                         Core::UcConnection*) {
    return m_pending.note(name);
}

void MemberManager::onDiscoveryComplete(MemberDescriptor* manager) {
    m_discovered = Core::Ref<MemberDescriptor>::share(manager);
}

void MemberManager::onJoin(const Core::Ref<Core::Exception>& err) { m_joinError = err; }

Core::Ref<Core::Exception> MemberManager::reset(MemberDescriptor*) {
    ++m_resets;
    return nullptr;
}

const char* MemberManager::getStateAsString(int32_t state) {
    switch (state) {
        case state_none: return "state_none";
        case initial_state: return "initial_state";
        case joining_state: return "joining_state";
        case manager_discovered_state: return "manager_discovered_state";
        case manager_acquainted_state: return "manager_acquainted_state";
        case members_discovered_state: return "members_discovered_state";
        case members_acquianted_state: return "members_acquianted_state";
        case joined_state: return "joined_state";
        case leaving_state: return "leaving_state";
        case resetting: return "resetting";
        default: return "unknown state";
    }
}

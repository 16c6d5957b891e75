#include "common/gmp/MemberManager.h"

#include "common/gmp/Gmp.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include <sstream>
#include <string>

#include "common/ConfigKeys.h"
#include "common/gmp/ConnectionManager.h"
#include "common/gmp/DiscoveryManager.h"
#include "common/gmp/GmpMessageFactory.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "core/system/Log.h"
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

Core::Ref<Core::Exception> MemberManager::processMessage(const Core::StringValue& name, Core::Map* msg,
                                                         Core::UcConnection* connection) {
    m_pending.note(name);
    if (name == "gmp.metaspace.hello") XQ_RETURN_IF_ERROR(processHello(msg, connection));
    if (name == "gmp.metaspace.authentication")
        XQ_RETURN_IF_ERROR(processAuthentication(msg, connection));
    return nullptr;
}

namespace {

MemberDescriptor* descriptorIn(Core::Map* map) {
    const Core::Value* v = map ? map->getValue(Core::Value("member_descriptor")) : nullptr;
    return v ? dynamic_cast<MemberDescriptor*>(v->getObject()) : nullptr;
}

std::string dumpOf(const Core::Object* object) {
    std::ostringstream out;
    if (object) object->streamOut(out, Core::FORMAT_EXPANDED, 0);
    return out.str();
}

const Core::StringValue SECURITY("security");

}  // namespace

Core::Ref<Core::Exception> MemberManager::processHello(Core::Map* hello,
                                                       Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    MemberDescriptor* md = descriptorIn(hello);
    XQ_LOG(module, Core::LogDefs::FINE, "received HELLO from " << (md ? md->getInfo().str() : ""));
    XQ_LOG(module, Core::LogDefs::FINEST, "start\n" << dumpOf(hello));
    if (m_state != members_acquianted_state && m_state != joined_state && m_state != leaving_state) {
        XQ_LOG(module, Core::LogDefs::FINEST, "received hello in " << getStateAsString(m_state));
        return nullptr;
    }
    if (!md || !connection) return nullptr;
    Core::Ref<RemoteMember> provisional(new RemoteMember(
        m_gmp->getGmpActor(), m_gmp->getMessageFactory(), m_group.get(), md,
        m_group->getUcTransport(), m_group->getDispatcher(), m_rxBufferSize));
    Member* authenticator = nullptr;
    if (connection->isSecure()) {
        if (m_localMember->isController()) {
            authenticator = m_group->getAuthenticatingMember(md);
            if (!authenticator) {
                // Admission waits for a successful exchange; one that cannot
                // start leaves no record and no connection behind.
                provisional->setConnection(connection);
                provisional->storeState(RemoteMember::acquainted_state);
                Core::Ref<Core::Exception> err = provisional->sendAuthentication(false);
                if (err) {
                    provisional->releaseConnection();
                    connection->disconnect();
                    return XQ_TRACE(err);
                }
                m_group->addAuthenticatingMember(provisional.get(), hello);
                return nullptr;
            }
            if (!provisional->isPeerAuthenticated() &&
                !static_cast<RemoteMember*>(authenticator)->isPeerAuthenticated()) {
                XQ_LOG(SECURITY, Core::LogDefs::FINE,
                       "peer not authenticated (" << md->getMemberId().toString() << ")");
                m_group->removeAuthenticatingMember(md, true);
                provisional->close();
                connection->disconnect();
                return nullptr;
            }
        } else if (m_gmp->getDiscoveryManager()->isMemberOfDiscoveryList(md->getMemberId())) {
            XQ_LOG(SECURITY, Core::LogDefs::FINE, "Enforcing controller's identity for back-connect");
            provisional->setEnforceControllerIdentity(true);
        } else {
            // The peer's identity cannot be checked without the authentication
            // layer: no answer.
            XQ_LOG(Core::StringValue(), Core::LogDefs::INFO,
                   "security_error: peer identity cannot be checked");
            return nullptr;
        }
    }
    if (Core::Ref<Core::Exception> err = provisional->connect()) {
        XQ_LOG(module, Core::LogDefs::FINE,
               "cannot connect to new member \n" << dumpOf(md) << " due to " << err->toString());
        return nullptr;
    }
    provisional->disconnect();
    provisional->releaseConnection();
    if (provisional->getState() != RemoteMember::reconnected_state)
        provisional->storeState(RemoteMember::disconnected_state);
    provisional.reset();

    const Core::Value key(static_cast<Core::Object*>(module.getString()));
    if (Member* old = m_group->findMemberByMemberName(md->getMemberName())) {
        Core::Ref<Member> held = Core::Ref<Member>::share(old);
        ConnectionManager* cm = m_gmp->getConnectionManager();
        const bool hadSuspects = cm->hasSuspectedMembers();
        if (cm->isSuspected(old->getDescriptor()->getMemberId())) {
            XQ_LOG(module, Core::LogDefs::FINE, "suspected member want to join");
            cm->suspectedMemberRestarted(old->getDescriptor());
        }
        if (hadSuspects) {
            XQ_LOG(module, Core::LogDefs::FINE, "have suspects");
            connection->sendMsg(key, Core::Value(m_gmp->getMessageFactory()->createRediscoverMsg(
                                         old->getDescriptor())));
            return nullptr;
        }
        const MemberDescriptor::Role role = old->getDescriptor()->getRole();
        if (role == MemberDescriptor::member || role == MemberDescriptor::manager) {
            connection->sendMsg(key, Core::Value(m_gmp->getMessageFactory()->createNameNotAvailable()));
            return nullptr;
        }
        XQ_LOG(module, Core::LogDefs::FINE, "found old member " << old->getInfo());
        m_group->removeMember(old);
    }
    Core::Ref<RemoteMember> member(new RemoteMember(
        m_gmp->getGmpActor(), m_gmp->getMessageFactory(), m_group.get(), md,
        m_group->getUcTransport(), m_group->getDispatcher(), m_rxBufferSize));
    member->setConnection(connection);
    member->storeState(RemoteMember::acquainted_state);
    if (authenticator && authenticator->getDescriptor()) {
        md->setIdentity(authenticator->getDescriptor()->getIdentity());
        md->setSubject(authenticator->getDescriptor()->getSubject());
    }
    m_group->addMember(member.get());
    member->sendHelloReply();
    XQ_LOG(module, Core::LogDefs::FINE, "sending hello reply to " << md->getMemberName());
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processAuthentication(Core::Map* message,
                                                                Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    MemberDescriptor* md = descriptorIn(message);
    XQ_LOG(module, Core::LogDefs::FINER,
           "Authentication msg received. Peer's IP=" << (md ? md->getIpAsStr().str() : "")
                                                     << " port=" << (md ? md->getPort() : 0)
                                                     << " state=" << getStateAsString(m_state));
    if (!md || !connection) return nullptr;
    const bool onDemand = message->isExist(Core::Value("on_demand"));
    Core::Ref<Core::Object> context = connection->getContext();
    Core::Ref<RemoteMember> member = Core::Ref<RemoteMember>::share(dynamic_cast<RemoteMember*>(context.get()));
    if (!member) {
        member = new RemoteMember(m_gmp->getGmpActor(), m_gmp->getMessageFactory(), m_group.get(),
                                  md, m_group->getUcTransport(), m_group->getDispatcher(),
                                  m_rxBufferSize);
        member->setTransient(true);
        member->setConnection(connection);
        member->storeState(RemoteMember::acquainted_state);
        if (!onDemand) {
            member->setAuthenticating(true);
            m_group->addAuthenticatingMember(member.get(), nullptr);
        }
    }
    Core::Ref<Core::Exception> err = member->receiveAuthentication(message);
    if (onDemand) return nullptr;  // no on-demand request waits without the exchange
    if (!err) {
        if (!m_localMember->isController()) return nullptr;
        Core::Map* hello = m_group->getAuthenticatingMemberHello(md);
        if (hello) {
            Core::Ref<Core::Map> replay = Core::Ref<Core::Map>::share(hello);
            XQ_RETURN_IF_ERROR(processHello(replay.get(), connection));
        }
        return nullptr;
    }
    if (!m_localMember->isController()) onJoin(err);
    XQ_LOG(module, Core::LogDefs::ERROR, "[general_advisory] " << err->getLastMsg());
    // A failed exchange leaves nothing to replay and no connection open.
    m_group->removeAuthenticatingMember(md, true);
    const bool held = member->getConnection() == connection;
    member->close();
    if (!held) connection->disconnect();
    return nullptr;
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

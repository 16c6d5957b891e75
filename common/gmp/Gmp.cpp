#include "common/gmp/Gmp.h"

#include "common/admin/AdminRequest.h"
#include "common/gmp/ConnectionManager.h"
#include "common/gmp/DiscoveryManager.h"
#include "common/gmp/GmpActor.h"
#include "common/gmp/GmpMessageFactory.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/SpaceProcessor.h"
#include "common/gmp/metaspace/Group.h"
#include "common/metaspace/MetaspaceRequest.h"
#include <string>

#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"
#include "core/system/SysLogger.h"
#include "core/system/System.h"

Gmp::Gmp(const Core::StringValue& metaspaceName)
    : m_name(metaspaceName + Core::StringValue(".$gmp")), m_metaspaceName(metaspaceName) {
    m_actor = new GmpActor(m_name);
    m_factory.reset(new GmpMessageFactory());
    m_memberManager.reset(new MemberManager(this));
    m_actor->setMemberManager(m_memberManager.get());
    m_spaceProcessor.reset(new SpaceProcessor());
    m_discoveryManager.reset(new DiscoveryManager());
    m_connectionManager.reset(new ConnectionManager());
}

Gmp::~Gmp() {
    stop();
    m_connectionManager.reset();
    m_discoveryManager.reset();
    // The group (held by the factory and the member manager) closes its
    // members when it goes; the actor they post to outlives it.
    m_spaceProcessor.reset();
    m_memberManager.reset();
    m_factory.reset();
    m_actor->setMemberManager(nullptr);
}

void Gmp::init(Core::Map* configuration) {
    m_factory->init(m_name, m_memberManager->getGroup(), m_spaceProcessor->getSpaceGroups());
    m_connectionManager->init(this, configuration);
    // Only takes pointers the constructor made: bound here so that a group
    // initialised on its own already has a working space side.
    m_spaceProcessor->init(this);
}

Core::Ref<Core::Exception> Gmp::initialize(Metaspace* metaspace, const Core::StringValue& name,
                                           Core::Transport* discoveryTransport,
                                           Core::Transport* unicastTransport,
                                           Core::Dispatcher* dispatcher, Core::Map* config) {
    m_metaspaceName = name;
    m_name = name + Core::StringValue(".$gmp");
    if (Core::SysLogger* logger = Core::System::instance()->getSysLogger()) logger->addModule(m_name);
    init(config);
    XQ_RETURN_IF_ERROR(m_memberManager->init(metaspace, this, discoveryTransport, unicastTransport,
                                             dispatcher, config));
    XQ_RETURN_IF_ERROR(m_discoveryManager->init(this, config));
    XQ_RETURN_IF_ERROR(m_actor->init(this, dispatcher, config));
    XQ_RETURN_IF_ERROR(m_actor->start());
    return nullptr;
}

void Gmp::stop() {
    // The actor goes first: the parts' state belongs to its thread, so they
    // are stopped only once it no longer runs.
    Core::Actor::State state = m_actor->getState();
    if (state != Core::Actor::STOPPED) {
        const bool ran = state != Core::Actor::CREATED;
        Core::Ref<Core::Exception> err = m_actor->stop();
        // An actor that never ran has no stop pass of its own to do this.
        if (!ran) m_actor->failQueuedRequests();
        if (err)
            XQ_LOG(m_name, Core::LogDefs::ERROR,
                   "[" << Core::CoreErrors::UNHANDLED_EXCEPTION << "] \n" << err->toString());
    }
    m_memberManager->stop();
    m_discoveryManager->stop();
    m_connectionManager->stop();
}

Group* Gmp::getGroup() const { return m_memberManager ? m_memberManager->getGroup() : nullptr; }

uint32_t Gmp::getSequenceNum() const { return getGroup() ? getGroup()->getSequenceNum() : 0; }

Core::Ref<Core::Exception> Gmp::post(Core::Object* object) {
    XQ_RETURN_IF_ERROR(m_actor->handleObject(object, 1));
    return nullptr;
}

#define XQ_POST(expr)                         \
    do {                                      \
        Core::Ref<Core::Exception> _e = (expr); \
        if (_e) return XQ_TRACE(_e);          \
        return nullptr;                       \
    } while (0)

Core::Ref<Core::Exception> Gmp::joinMetaspace(MetaspaceRequest* r) { XQ_POST(post(r)); }
Core::Ref<Core::Exception> Gmp::leaveMetaspace(MetaspaceRequest* r) { XQ_POST(post(r)); }
Core::Ref<Core::Exception> Gmp::suspendMetaspace(MetaspaceRequest* r) { XQ_POST(post(r)); }
Core::Ref<Core::Exception> Gmp::resumeMetaspace(MetaspaceRequest* r) { XQ_POST(post(r)); }
Core::Ref<Core::Exception> Gmp::clusterMsg(MetaspaceRequest* r) { XQ_POST(post(r)); }

Core::Ref<Core::Exception> Gmp::joinSpace(const Core::StringValue& space,
                                          Core::ObjectHandler* handler, int priority) {
    XQ_POST(post(m_factory->createJoinSpace(space, handler, priority).get()));
}

Core::Ref<Core::Exception> Gmp::leaveSpace(const Core::StringValue& space) {
    XQ_POST(post(m_factory->createLeaveSpace(space).get()));
}

Core::Ref<Core::Exception> Gmp::prepareSeeder(const Core::StringValue& space) {
    XQ_POST(post(
        m_factory->createPreparePeerRole(space, SpaceMemberDescriptor::leech_to_seeder_state).get()));
}

Core::Ref<Core::Exception> Gmp::prepareLeech(const Core::StringValue& space) {
    XQ_POST(post(
        m_factory->createPreparePeerRole(space, SpaceMemberDescriptor::seeder_to_leech_state).get()));
}

Core::Ref<Core::Exception> Gmp::acceptedView(const Core::StringValue& space, unsigned int viewNum) {
    XQ_POST(post(m_factory->createAcceptedView(space, viewNum).get()));
}

Core::Ref<Core::Exception> Gmp::syncedView(const Core::StringValue& space, unsigned int viewNum) {
    XQ_POST(post(m_factory->createSyncedView(space, viewNum).get()));
}

Core::Ref<Core::Exception> Gmp::attachListener(Core::Map* request) { XQ_POST(post(request)); }
Core::Ref<Core::Exception> Gmp::detachListener(Core::Map* request) { XQ_POST(post(request)); }

Core::Ref<Core::Exception> Gmp::requestAdminInfo(AdminRequest* r) { XQ_POST(post(r)); }

Core::Ref<Core::Exception> Gmp::verifyGmp(const Core::StringValue& moduleName) {
    Core::Ref<Core::Map> map(new Core::TreeMap());
    map->insert(Core::Value("name"), Core::Value("gmp.verify_gmp"));
    map->insert(Core::Value("module_name"), Core::Value::fromString(moduleName));
    XQ_POST(post(map.get()));
}

Core::Ref<Core::Exception> Gmp::logGmp(const Core::StringValue& moduleName,
                                       const Core::StringValue& component) {
    Core::Ref<Core::Map> map(new Core::TreeMap());
    map->insert(Core::Value("name"), Core::Value("gmp.log_gmp"));
    map->insert(Core::Value("module_name"), Core::Value::fromString(moduleName));
    map->insert(Core::Value("component"), Core::Value::fromString(component));
    XQ_POST(post(map.get()));
}

namespace {

void put(Core::Map& map, const char* key, const Core::Value& value) {
    map.insert(Core::Value(key), value);
}

std::string textOf(Core::Map* map, const char* key) {
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    return v && v->getString() ? std::string(v->getString()->c_str()) : std::string();
}

void fail(Core::Map& auth, const std::string& description) {
    put(auth, "name", Core::Value("metaspace.remote.authentication"));
    put(auth, "event", Core::Value("authentication_failure"));
    put(auth, "description", Core::Value(description.c_str()));
}

}  // namespace

Core::Ref<Core::Exception> Gmp::requestAuthentication(Core::Map& auth, Core::Object* identity,
                                                      const Core::StringValue& sessionId,
                                                      bool checkOnly, int32_t waitMs) {
    Core::Ref<Core::Map> msg(new Core::TreeMap());
    put(*msg, "name", Core::Value("gmp.metaspace.authentication"));
    put(*msg, "description", Core::Value(""));
    put(*msg, "session_id", Core::Value::fromString(sessionId));
    put(*msg, "on_demand", Core::Value("true"));
    if (checkOnly) {
        put(*msg, "event", Core::Value("check_authenticate"));
        put(*msg, "transport_id", Core::Value(identity));
    } else {
        put(*msg, "event", Core::Value("do_authenticate"));
        const Core::Value* credential = auth.getValue(Core::Value("credential"));
        put(*msg, "credential", credential ? *credential : Core::Value());
        // The caller's map never keeps the credential, whatever follows.
        auth.erase(Core::Value("credential"));
    }
    Core::Ref<MetaspaceRequest> request(new MetaspaceRequest(msg.get()));
    XQ_RETURN_IF_ERROR(post(request.get()));
    // Bounded: a controller that never answers must not hold the caller.
    XQ_RETURN_IF_ERROR(request->take(waitMs));
    applyAuthenticationReply(auth, request->getResponse().get(), checkOnly);
    return nullptr;
}

void Gmp::applyAuthenticationReply(Core::Map& auth, Core::Object* response, bool checkOnly) {
    if (!response) return;
    if (Core::Exception* err = dynamic_cast<Core::Exception*>(response)) {
        fail(auth, err->getLastMsg().str());
        return;
    }
    Core::Map* reply = dynamic_cast<Core::Map*>(response);
    if (!reply) return;
    const std::string event = textOf(reply, "event");
    if (checkOnly) {
        if (event == "do_authenticate_failure") {
            fail(auth, textOf(reply, "description"));
            return;
        }
        // Only an explicit method 0 says that no authentication is needed;
        // a reply without one is a failure.
        const Core::Value* method = reply->getValue(Core::Value("method"));
        if (!method || method->isNone()) {
            fail(auth, "authentication method missing from the controller's reply");
            return;
        }
        if (method->getInt32() == 0) return;
        put(auth, "name", Core::Value("metaspace.remote.authentication"));
        put(auth, "event", Core::Value("must_authenticate"));
        put(auth, "method", Core::Value(method->getInt32()));
        const Core::Value* platform = reply->getValue(Core::Value("platform"));
        put(auth, "platform", Core::Value(platform ? platform->getInt32() : 0));
        put(auth, "hint", Core::Value(textOf(reply, "hint").c_str()));
        return;
    }
    put(auth, "name", Core::Value("metaspace.remote.authentication"));
    put(auth, "event", Core::Value(event == "do_authenticate_success" ? "authentication_success"
                                                                      : "authentication_failure"));
    put(auth, "description", Core::Value(textOf(reply, "description").c_str()));
}

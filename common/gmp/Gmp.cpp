#include "common/gmp/Gmp.h"

#include "common/gmp/ConnectionManager.h"
#include "common/gmp/DiscoveryManager.h"
#include "common/gmp/GmpActor.h"
#include "common/gmp/GmpMessageFactory.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/SpaceProcessor.h"
#include "common/gmp/metaspace/Group.h"
#include "common/metaspace/MetaspaceRequest.h"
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
    m_memberManager->stop();
    m_discoveryManager->stop();
    Core::Actor::State state = m_actor->getState();
    if (state == Core::Actor::STOPPED) return;
    Core::Ref<Core::Exception> err = m_actor->stop();
    if (err)
        XQ_LOG(m_name, Core::LogDefs::ERROR,
               "[" << Core::CoreErrors::UNHANDLED_EXCEPTION << "] \n" << err->toString());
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

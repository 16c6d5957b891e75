#include "common/space/main/Space.h"

#include "common/admin/AdminRequest.h"
#include "common/site/SiteState.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/router/RouterSpace.h"
#include "common/space/system/ClientStatsSpace.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/system/Log.h"
#include "core/system/MethodWatch.h"
#include "common/space/main/Entry.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/message/SpaceUpdate.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/system/ClientStats.h"
#include "core/lang/CoreErrors.h"

const Core::Type Space::TYPE("Space");

namespace {

bool isAsciiNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

}  // namespace

Space::Space() : m_components(new SpaceComponents()), m_useCount(0) { m_components->m_space = this; }

Space::Space(const Core::StringValue& name) : Space() { m_name = name; }

Space::~Space() {
    // The record may outlive the space in its components' hands.
    if (m_components) m_components->m_space = nullptr;
}

Core::Ref<FullSpaceDef> Space::getFullSpaceDef() const {
    std::lock_guard<std::mutex> guard(m_defLock);
    return m_fullSpaceDef;
}

void Space::setFullSpaceDef(FullSpaceDef* def) {
    Core::Ref<FullSpaceDef> old;
    std::lock_guard<std::mutex> guard(m_defLock);
    if (m_fullSpaceDef.get() == def) return;
    old = m_fullSpaceDef;  // released after the lock
    m_fullSpaceDef = Core::Ref<FullSpaceDef>::share(def);
}

Core::Ref<Core::Exception> Space::setSpaceMemberDef(SpaceMemberDef* def) {
    if (!def) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space member definition");
    if (!m_spaceMemberDef) {
        Core::Ref<Core::Object> copy = def->clone();
        SpaceMemberDef* kept = dynamic_cast<SpaceMemberDef*>(copy.get());
        if (!kept) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "space member definition clone");
        m_spaceMemberDef = Core::Ref<SpaceMemberDef>::share(kept);
        return nullptr;
    }
    Core::Ref<Core::Exception> err = m_spaceMemberDef->isClone(def);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

bool Space::isSystemSpaceName(const Core::StringValue& name) { return name.c_str()[0] == '$'; }

bool Space::isRouterSpaceName(const Core::StringValue& name) {
    return name.c_str()[0] == '$' && name.c_str()[1] == 'r';
}

bool Space::isPersisterSpaceName(const Core::StringValue& name) {
    return name.c_str()[0] == '$' && name.c_str()[1] == 'p';
}

bool Space::isValidName(const Core::StringValue& name) {
    const char* text = name.c_str();
    if (text[0] == '$' || text[0] == '_') return false;
    // By stored length: a NUL inside the name is not a name character.
    for (uint64_t i = 0; i < name.length(); ++i)
        if (!isAsciiNameChar(text[i])) return false;
    return true;
}

bool Space::isValidFieldName(const Core::StringValue& name) { return isValidName(name); }

int32_t Space::toLives(int64_t millis) {
    if (millis == ETERNAL_LIFE) return ETERNAL_LIFE;
    if (millis < REQUEST_TTL_PERIOD) return millis != 0 ? 1 : 0;
    return static_cast<int32_t>(millis / REQUEST_TTL_PERIOD);
}

// ---------------------------------------------------------------- signals

int32_t Space::getActorPriority() const {
    Core::ObjectHandler* actor = m_components ? m_components->m_actor : nullptr;
    return actor ? actor->getDefaultPriority() : 1;
}

Core::Ref<Core::Exception> Space::postToActor(Core::Object* object, int32_t priority,
                                              const char* operation) {
    Core::ObjectHandler* actor = m_components ? m_components->m_actor : nullptr;
    Core::Ref<Core::Exception> err =
        actor ? actor->handleObject(object, priority)
              : XQ_ERROR(SpaceErrors::PEER_INVALID, "space not connected");
    if (err) err->trace(XQ_FILE, __LINE__, operation);
    return err;
}

Core::Ref<Core::Exception> Space::signal(Core::Map* map, const char* name, const char* key,
                                         const Core::Value& value, int32_t priority,
                                         const char* operation) {
    Core::Ref<Core::Map> held(map);
    held->insert(Core::Value("name"), Core::Value(name));
    if (key) held->insert(Core::Value(key), value);
    return postToActor(held.get(), priority, operation);
}

Core::Ref<Core::Exception> Space::alterSpace(FullSpaceDef* def) {
    return signal(new Core::TreeMap(), "space.alter_space", "full_space_def", Core::Value(def), 0,
                  "alterSpace");
}

Core::Ref<Core::Exception> Space::setRouterSpace(RouterSpace* router) {
    return signal(new Core::TreeMap(), "space.set_router_space", "router_space", Core::Value(router), 0,
                  "setRouterSpace");
}

Core::Ref<Core::Exception> Space::setPersisterSpace(PersisterSpace* persister) {
    return signal(new Core::TreeMap(), "space.set_persister_space", "persister_space",
                  Core::Value(persister), 0, "setPersisterSpace");
}

Core::Ref<Core::Exception> Space::resumePersistence() {
    return signal(new Core::HashMap(), "space.resume_persistence", nullptr, Core::Value(), 0,
                  "resumePersistence");
}

Core::Ref<Core::Exception> Space::suspendPersistence() {
    return signal(new Core::HashMap(), "space.suspend_persistence", nullptr, Core::Value(), 0,
                  "suspendPersistence");
}

Core::Ref<Core::Exception> Space::resetSpaceProfile() {
    return signal(new Core::TreeMap(), "spaceActor.reset_profile", nullptr, Core::Value(), 1,
                  "resetSpaceProfile");
}

Core::Ref<Core::Exception> Space::removeSiteState(const Core::StringValue& siteName) {
    return signal(new Core::HashMap(), "remove_site_state", "site_name",
                  Core::Value::fromString(siteName), 0, "removeSiteState");
}

Core::Ref<Core::Exception> Space::updateSiteState(SiteState* state) {
    return signal(new Core::HashMap(), "update_site_state", "site_state", Core::Value(state), 0,
                  "updateSiteState");
}

Core::Ref<Core::Exception> Space::requestAdminInfo(AdminRequest* request) {
    if (!request) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no admin request");
    const int32_t priority = request->getPriority() == -1 ? 0 : request->getPriority();
    return postToActor(request, priority, "requestAdminInfo");
}

ClientStats* Space::getClientStats() {
    if (isSystemSpace() || m_clientStats) return m_clientStats.get();
    SpaceManager* manager = m_components ? m_components->m_spaceManager.get() : nullptr;
    if (!manager) {
        XQ_LOG("", Core::LogDefs::FATAL, "[assertion_failure] failed _cond=m_components->m_spaceManager != __null");
        return nullptr;
    }
    ClientStatsSpace* records = manager->getClientStatsSpace();
    if (!records) {
        XQ_LOG("", Core::LogDefs::FATAL,
               "[assertion_failure] failed _cond=m_components->m_spaceManager->getClientStatsSpace() != __null");
        return nullptr;
    }
    Core::Ref<ClientStats> stats;
    Core::Ref<Core::Exception> err = records->getClientStats(stats, m_components->m_spaceName);
    if (err) {
        XQ_LOG(m_logModule, Core::LogDefs::WARNING, err->toString());
        return nullptr;
    }
    if (stats.get() != m_clientStats.get()) m_clientStats = stats;
    return m_clientStats.get();
}

// ---------------------------------------------------------------- time-outs

Core::Ref<Core::Exception> Space::postTimeout(const char* name, const char* key, SpaceRequest* request,
                                              const char* operation) {
    return signal(new Core::TreeMap(), name, key, Core::Value(request), getActorPriority(), operation);
}

Core::Ref<Core::Exception> Space::handleSpaceTimeout(SpaceRequest* request) {
    return postTimeout("space.space_timeout", "space_request", request, "handleSpaceTimeout");
}

Core::Ref<Core::Exception> Space::handleProtocolTimeout(SpaceRequest* request) {
    return postTimeout("space.protocol_timeout", "space_request", request, "handleProtocolTimeout");
}

Core::Ref<Core::Exception> Space::handleLockTimeout(SpaceRequest* request) {
    return postTimeout("space.lock_timeout", "space_request", request, "handleLockTimeout");
}

Core::Ref<Core::Exception> Space::handleRouteTimeout(SpaceRequest* request) {
    return postTimeout("space.route_timeout", "router_request", request, "handleRouteTimeout");
}

Core::Ref<TransactionLog> Space::createTransactionLog(Core::ResourceId* requestId, SpaceUpdate* update) {
    Core::Ref<TransactionLog> record(new TransactionLog());
    // A single write is its own transaction: it goes by its request's id.
    record->setTransactionId(requestId);
    if (!update) return record;
    TransactionLog::Op op;
    op.isPut = update->getKind() == StoreUpdate::PUT;
    op.spaceName = update->getSpaceName();
    Entry* written = op.isPut ? update->getNewEntry() : update->getOldEntry();
    if (written) op.tuple = Core::Ref<Core::Tuple>::share(written->getValueTuple());
    if (op.isPut && update->getOldEntry())
        op.oldTuple = Core::Ref<Core::Tuple>::share(update->getOldEntry()->getValueTuple());
    record->addOp(op);
    return record;
}

#include "common/space/SpaceManager.h"

#include "common/ConfigKeys.h"
#include "common/gmp/Gmp.h"
#include "common/metaspace/MetaspaceErrors.h"
#include "core/concurrency/Lock.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

const Core::Value* valueOf(Core::Map* map, const char* key) {
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    return v && !v->isNone() ? v : nullptr;
}

Core::Ref<Core::Exception> notYet(const char* what) {
    return XQ_ERROR(MetaspaceErrors::REQ_NOT_SUPPORTED, what);
}

}  // namespace

SpaceManager::SpaceManager()
    : m_spaceStateSpace(new SpaceStateSpace()),
      m_logPlayer(new LogPlayer()),
      m_logCleaner(new LogCleaner()),
      m_lock(new Core::Mutex()),
      m_systemSeeder(false),
      m_autojoin(false),
      m_autojoinRole("seeder") {}

SpaceManager::~SpaceManager() = default;

Core::Ref<Core::Exception> SpaceManager::initialize(Metaspace* /*metaspace*/, Gmp* gmp,
                                                    Core::Dispatcher* /*dispatcher*/,
                                                    Core::Map* config) {
    m_logModule = (gmp ? gmp->getMetaspaceName() : Core::StringValue()) +
                  Core::StringValue(".spacemanager");
    m_config = Core::Ref<Core::Map>::share(config);
    const Core::Value* seeder = valueOf(config, ConfigKeys::SYSTEM_SEEDER);
    m_systemSeeder = seeder && seeder->getBool();
    const Core::Value* autojoin = valueOf(config, ConfigKeys::SPACE_AUTOJOIN);
    m_autojoin = autojoin && autojoin->getBool();
    const Core::Value* role = valueOf(config, ConfigKeys::SPACE_AUTOJOIN_ROLE);
    const std::string roleText = role && role->getString() ? role->getString()->c_str() : "";
    if (role && roleText != "seeder" && roleText != "leech") {
        XQ_LOG(m_logModule, Core::LogDefs::WARNING, "bad autojoin.role " << roleText << " using seeder");
        m_autojoinRole = "seeder";
    } else if (role) {
        m_autojoinRole = Core::StringValue(roleText);
    }
    return nullptr;
}

void SpaceManager::stop() const {}

bool SpaceManager::holdsSpaceDefs() const {
    Core::LockGuard guard(m_lock.get());
    return static_cast<bool>(m_localSiteDef);
}

Core::Ref<SiteDef> SpaceManager::getLocalSiteDef() const {
    Core::LockGuard guard(m_lock.get());
    return m_localSiteDef;
}

Core::Ref<Core::Exception> SpaceManager::createSystemSpaces() {
    // The local site comes from the member's configuration; a member given
    // none is the local member of the default site.
    const Core::Value* given = valueOf(m_config.get(), ConfigKeys::SITE_DEF);
    SiteDef* configured = given ? dynamic_cast<SiteDef*>(given->getObject()) : nullptr;
    Core::Ref<SiteDef> local;
    if (configured) {
        local = Core::Ref<SiteDef>::share(configured);
    } else {
        local = new SiteDef();
        local->setLocal(true);
    }
    Core::LockGuard guard(m_lock.get());
    m_localSiteDef = local;
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::joinSystemSpaces() { return nullptr; }

// No user space can be joined yet, so there is none to leave or reset.
Core::Ref<Core::Exception> SpaceManager::leaveSpaces() { return nullptr; }
Core::Ref<Core::Exception> SpaceManager::resetSpaces() { return nullptr; }

Core::Ref<Core::Exception> SpaceManager::defineSpace(FullSpaceDef* def) {
    if (!def) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space definition");
    return notYet("defining spaces");
}

Core::Ref<Core::Exception> SpaceManager::alterSpace(FullSpaceDef* def) {
    if (!def) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space definition");
    return notYet("altering spaces");
}

Core::Ref<Core::Exception> SpaceManager::joinSpace(Core::Ref<Space>&, const Core::StringValue&,
                                                   SpaceMemberDef*) {
    return notYet("joining spaces");
}

Core::Ref<Core::Exception> SpaceManager::destroySpace(Space* space, SpaceMemberDef::DistributionRole,
                                                      bool) {
    if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space");
    return notYet("leaving spaces");
}

Core::Ref<Core::Exception> SpaceManager::dropSpace(const Core::StringValue&, bool) {
    return notYet("dropping spaces");
}

void SpaceManager::removeSpace(const Core::StringValue&) {}

Core::Ref<Core::Exception> SpaceManager::recoverSpace(const Core::StringValue&, int, bool, int, bool) {
    return notYet("recovering spaces");
}

Core::Ref<Core::Exception> SpaceManager::recover(int, bool, int, int, bool) {
    return notYet("recovering spaces");
}

Core::Ref<Core::Exception> SpaceManager::resumeSpace(const Core::StringValue&) {
    return notYet("resuming spaces");
}

Core::Ref<Core::Exception> SpaceManager::resetSpace(const Core::StringValue&) {
    return notYet("resetting spaces");
}

Core::Ref<Core::Exception> SpaceManager::checkRequest(Core::Map* request) {
    if (!request) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no request map");
    return nullptr;
}

// Without user spaces there is nothing to treat: the result map stays empty.
Core::Ref<Core::Exception> SpaceManager::suspendPersistence(Core::Map* request) {
    XQ_RETURN_IF_ERROR(checkRequest(request));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::resumePersistence(Core::Map* request) {
    XQ_RETURN_IF_ERROR(checkRequest(request));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::cleanupDatastore(Core::Map* request) {
    XQ_RETURN_IF_ERROR(checkRequest(request));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::autoJoinSpace(const Core::StringValue&) {
    return notYet("joining spaces");
}

#include "common/space/SpaceManager.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"

#include "common/ConfigKeys.h"
#include "common/gmp/Gmp.h"
#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceErrors.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/system/SpaceDefSpace.h"
#include <ostream>
#include <vector>
#include "core/concurrency/Lock.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

const Core::Value* valueOf(Core::Map* map, const char* key) {
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    return v && !v->isNone() ? v : nullptr;
}

}  // namespace

SpaceManager::SpaceManager()
    : m_metaspace(nullptr),
      m_spaceStateSpace(new SpaceStateSpace()),
      m_spaceMemberSpace(new SpaceMemberSpace()),
      m_clientStatsSpace(new ClientStatsSpace()),
      m_spaceStatsSpace(new SpaceStatsSpace()),
      m_logPlayer(new LogPlayer()),
      m_logCleaner(new LogCleaner()),
      m_spaces(new Core::TreeMap()),
      m_gmp(nullptr),
      m_dispatcher(nullptr),
      m_isSystemSeeder(true),
      m_isAutojoin(false),
      m_autojoinRole(SpaceMemberDef::SEEDER),
      m_statsLogInterval(STATS_LOG_INTERVAL),
      m_isResetting(false),
      m_systemSpacesCreated(false),
      m_systemSpaceNames(new Core::StringList()),
      m_spacesLock(new Core::Mutex()),
      m_siteDefLock(new Core::Mutex()) {}

SpaceManager::~SpaceManager() {
    // A space still running would go on after its metaspace, which its
    // components name without holding it (and the watchdog keeps it alive).
    releaseSpaces();
}

Core::Ref<Core::Exception> SpaceManager::initialize(Metaspace* metaspace, Gmp* gmp,
                                                    Core::Dispatcher* dispatcher,
                                                    Core::Map* config) {
    if (metaspace)
        m_logModule = metaspace->getLogModule();
    else
        m_logModule = (gmp ? gmp->getMetaspaceName() : Core::StringValue()) +
                      Core::StringValue(".metaspace");
    m_metaspace = metaspace;
    m_gmp = gmp;
    m_dispatcher = dispatcher;
    m_config = Core::Ref<Core::Map>::share(config);

    const Core::Value* site = valueOf(config, ConfigKeys::SITE_DEF);
    setLocalSiteDef(site ? dynamic_cast<SiteDef*>(site->getObject()) : nullptr);

    // A number counts by its payload, text only as "TRUE" or "1" (any case).
    bool flag = false;
    const Core::Value* seeder = valueOf(config, ConfigKeys::SYSTEM_SEEDER);
    m_isSystemSeeder = seeder && (seeder->asBool(flag, true, false), flag);
    flag = false;
    const Core::Value* autojoin = valueOf(config, ConfigKeys::SPACE_AUTOJOIN);
    m_isAutojoin = autojoin && (autojoin->asBool(flag, true, true), flag);

    const Core::Value* role = valueOf(config, ConfigKeys::SPACE_AUTOJOIN_ROLE);
    const std::string roleText = role && role->getString() ? role->getString()->c_str() : "";
    if (roleText == "seeder") {
        m_autojoinRole = SpaceMemberDef::SEEDER;
    } else if (roleText == "leech") {
        m_autojoinRole = SpaceMemberDef::LEECH;
    } else if (!roleText.empty()) {
        XQ_LOG(m_logModule, Core::LogDefs::WARNING, "bad autojoin.role " << roleText << " using seeder");
        m_autojoinRole = SpaceMemberDef::SEEDER;
    }
    return nullptr;
}

void SpaceManager::stop() const {}

bool SpaceManager::holdsSpaceDefs() const { return m_systemSpacesCreated.load(); }

Core::Ref<SiteDef> SpaceManager::getLocalSiteDef() const {
    Core::LockGuard guard(m_siteDefLock.get());
    return m_localSiteDef;
}

void SpaceManager::setLocalSiteDef(SiteDef* def) {
    Core::Ref<SiteDef> old;
    Core::LockGuard guard(m_siteDefLock.get());
    if (m_localSiteDef.get() == def) return;
    old = m_localSiteDef;  // released after the lock
    m_localSiteDef = Core::Ref<SiteDef>::share(def);
}

void SpaceManager::addSpace(Space* space) {
    if (!space) return;
    Core::LockGuard guard(m_spacesLock.get());
    m_spaces->insert(Core::Value::fromString(space->getName()), Core::Value(space));
}

void SpaceManager::removeSpace(const Core::StringValue& name) {
    Core::Value gone;
    Core::LockGuard guard(m_spacesLock.get());
    gone = m_spaces->erase(Core::Value::fromString(name));
}

Core::Ref<Space> SpaceManager::getSpace(const Core::StringValue& name) const {
    Core::LockGuard guard(m_spacesLock.get());
    const Core::Value* found = static_cast<const Core::TreeMap*>(m_spaces.get())->getValue(
        Core::Value::fromString(name));
    Space* space = found ? dynamic_cast<Space*>(found->getObject()) : nullptr;
    return Core::Ref<Space>::share(space);
}

uint64_t SpaceManager::getSpaceCount() const {
    Core::LockGuard guard(m_spacesLock.get());
    return m_spaces->size();
}

Core::Ref<Core::Vector> SpaceManager::getSpaceDefs() const {
    Core::Ref<Core::Vector> defs(new Core::Vector());
    Core::LockGuard guard(m_spacesLock.get());
    const Core::TreeMap* spaces = m_spaces.get();
    for (Core::MapConstIter it = spaces->begin(); it != spaces->end(); ++it) {
        Space* space = dynamic_cast<Space*>(it.value()->getObject());
        if (space) defs->insert(Core::Value(space->getFullSpaceDef()));
    }
    return defs;
}

Core::Ref<Core::Exception> SpaceManager::getState(int32_t& state, const Core::StringValue& name) const {
    // Any thread may ask: the record space is held for the call.
    Core::Ref<SpaceStateSpace> held = holdSpaceStateSpace();
    SpaceStateSpace* states = held.get();
    if (!states) return XQ_ERROR(SpaceErrors::PEER_INVALID, "not connected to metaspace: $space_state");
    Core::Ref<SpaceState> record;
    XQ_RETURN_IF_ERROR(states->getSpaceState(record, name));
    state = record ? record->m_state : SpaceState::initial;
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::getFullSpaceDef(Core::Ref<FullSpaceDef>& def,
                                                        const Core::StringValue& name) const {
    if (Space::isSystemSpaceName(name)) {
        Core::Ref<Space> space = getSpace(name);
        if (space) {
            def = space->getFullSpaceDef();
            return nullptr;
        }
    }
    // Read without the registry lock: the read may wait on another member.
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    XQ_RETURN_IF_ERROR(getSpaceDefSpace()->getSpaceDef(def, name));
    return nullptr;
}

void SpaceManager::streamOut(std::ostream& out, Core::Format format, int indent) const {
    const std::string tabs(static_cast<size_t>(indent > 0 ? indent : 0), '\t');
    out << tabs << "<SpaceManager>\n" << tabs << "\t<spaces>\n";
    {
        Core::LockGuard guard(m_spacesLock.get());
        m_spaces->streamOut(out, format, indent + 2);
    }
    out << tabs << "\n" << tabs << "\t</spaces>\n" << tabs << "</SpaceManager>";
}

Core::Ref<Core::Exception> SpaceManager::checkRequest(Core::Map* request) {
    if (!request) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no request map");
    return nullptr;
}

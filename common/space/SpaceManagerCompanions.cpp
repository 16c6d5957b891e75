// The persister and router companions of a space: ordinary member-local
// spaces named "$p." + name and "$r." + name, with a definition derived
// from the accompanied space's, through which its persistence or routing
// runs.

#include <functional>

#include "common/space/SpaceManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/Space.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/router/RouterSpace.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleDef.h"
#include "core/lang/CoreErrors.h"

namespace {

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* operation) {
    if (err && !err->isNoTrace()) err->trace(XQ_FILE, __LINE__, operation);
    return err;
}

// The companion's full definition: the derived settings over clones of the
// accompanied space's fields and key, distributed by the whole key, with no
// secondary index.
Core::Ref<Core::Exception> deriveDefinition(Core::Ref<FullSpaceDef>& out, FullSpaceDef* source,
                                            SpaceDef* derived) {
    Core::TupleDef* tupleDef = source ? source->getTupleDef() : nullptr;
    Core::IndexDef* keyDef = source ? source->getKeyDef() : nullptr;
    Core::Ref<Core::Object> tupleClone = tupleDef ? tupleDef->clone() : Core::Ref<Core::Object>();
    auto* tuple = dynamic_cast<Core::TupleDef*>(tupleClone.get());
    if (!tuple) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "tuple definition clone");
    Core::Ref<Core::Object> keyClone = keyDef ? keyDef->clone() : Core::Ref<Core::Object>();
    auto* key = dynamic_cast<Core::IndexDef*>(keyClone.get());
    if (!key) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "key index definition clone");
    Core::Ref<Core::StringList> distribution(new Core::StringList());
    Core::Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
    Core::Ref<FullSpaceDef> def(new FullSpaceDef());
    XQ_RETURN_IF_ERROR(def->initialize(derived, tuple, key, distribution.get(), indexes.get()));
    out = def;
    return nullptr;
}

Core::Ref<SpaceDef> deriveSettings(const Core::StringValue& name, SpaceDef* source) {
    Core::Ref<SpaceDef> derived(new SpaceDef());
    derived->setSpaceName(name);
    derived->setReplicationCount(0);
    derived->setWriteTimeout(source->getWriteTimeout());
    derived->setReadTimeout(source->getReadTimeout());
    derived->setSpaceWait(source->getSpaceWait());
    return derived;
}

}  // namespace

Core::Ref<Core::Exception> SpaceManager::joinCompanion(Space* companion) { return companion->join(); }
Core::Ref<Core::Exception> SpaceManager::initializeCompanion(Space* companion) {
    return companion->initializeSystemSpaces();
}

// Shared by both companions once the object and its definition exist.
static Core::Ref<Core::Exception> installCompanion(SpaceManager* manager, Space* companion,
                                                   const Core::StringValue& name, FullSpaceDef* def,
                                                   Metaspace* metaspace, Gmp* gmp, Core::Dispatcher* dispatcher,
                                                   Core::Map* config, const char* operation,
                                                   const std::function<Core::Ref<Core::Exception>(Space*)>& records,
                                                   const std::function<Core::Ref<Core::Exception>(Space*)>& join,
                                                   const std::function<Core::Ref<Core::Exception>()>& handOver) {
    XQ_RETURN_IF_ERROR(framed(companion->initialize(name, metaspace, def, gmp, dispatcher, config), operation));
    Core::Ref<Core::Exception> err = companion->start();
    if (err) {
        Core::Ref<Core::Exception> ignored = companion->stop();
        return framed(err, operation);
    }
    manager->addSpace(companion);
    // Its statistics record first: a failure leaves it registered with no use.
    XQ_RETURN_IF_ERROR(framed(records(companion), operation));
    companion->incrementUseCount();
    XQ_RETURN_IF_ERROR(framed(join(companion), operation));
    XQ_RETURN_IF_ERROR(framed(handOver(), operation));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::createPersisterSpace(Space* space) {
    if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space");
    Core::Ref<FullSpaceDef> source = space->getFullSpaceDef();
    SpaceDef* settings = source ? source->getSpaceDef() : nullptr;
    if (!settings) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "space has no definition");
    const Core::StringValue name = Core::StringValue("$p.") + space->getSpaceName();
    Core::Ref<SpaceDef> derived = deriveSettings(name, settings);
    derived->setMinSeeders(settings->getPersistenceType() == SpaceDef::SHARED_NOTHING ? settings->getMinSeeders() : 1);
    derived->setDistributionPolicy(settings->getPersistenceDistributionPolicy());
    Core::Ref<FullSpaceDef> def;
    XQ_RETURN_IF_ERROR(framed(deriveDefinition(def, source.get(), derived.get()), "createPersisterSpace"));
    Core::Ref<PersisterSpace> companion(new PersisterSpace(space));
    return installCompanion(
        this, companion.get(), name, def.get(), m_metaspace, m_gmp, m_dispatcher, m_config.get(),
        "createPersisterSpace", [this](Space* s) { return initializeCompanion(s); },
        [this](Space* s) { return joinCompanion(s); },
        [&] { return space->setPersisterSpace(companion.get()); });
}

Core::Ref<Core::Exception> SpaceManager::createRouterSpace(Space* space, SpaceDef::DistributionPolicy policy) {
    if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space");
    Core::Ref<FullSpaceDef> source = space->getFullSpaceDef();
    SpaceDef* settings = source ? source->getSpaceDef() : nullptr;
    if (!settings) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "space has no definition");
    const Core::StringValue name = Core::StringValue("$r.") + space->getSpaceName();
    Core::Ref<SpaceDef> derived = deriveSettings(name, settings);
    derived->setMinSeeders(1);
    derived->setDistributionPolicy(policy);
    Core::Ref<FullSpaceDef> def;
    XQ_RETURN_IF_ERROR(framed(deriveDefinition(def, source.get(), derived.get()), "createRouterSpace"));
    Core::Ref<RouterSpace> companion(new RouterSpace(space));
    return installCompanion(
        this, companion.get(), name, def.get(), m_metaspace, m_gmp, m_dispatcher, m_config.get(),
        "createRouterSpace", [this](Space* s) { return initializeCompanion(s); },
        [this](Space* s) { return joinCompanion(s); },
        [&] { return space->setRouterSpace(companion.get()); });
}

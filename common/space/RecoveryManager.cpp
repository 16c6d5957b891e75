#include "common/space/RecoveryManager.h"

#include <ostream>
#include <string>

#include "common/metaspace/Metaspace.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/RecoverService.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/system/SpaceDefSpace.h"
#include "common/space/system/SpaceState.h"
#include "common/space/system/SpaceStateSpace.h"
#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"
#include "core/system/SysLogger.h"
#include "core/system/System.h"

RecoveryManager::RecoveryManager() = default;
RecoveryManager::~RecoveryManager() {
    m_cancel->store(true);
    if (m_pool) m_pool->stop();
}

Core::Ref<Core::Exception> RecoveryManager::initialize(Metaspace* metaspace) {
    m_metaspace = metaspace;
    if (metaspace) m_spaceManager = metaspace->getSpaceManager();
    m_name = (metaspace ? metaspace->getName() : Core::StringValue()) + Core::StringValue(".recovery");
    if (Core::SysLogger* logger = Core::System::instance()->getSysLogger()) logger->addModule(m_name);
    m_pool = new Core::WorkerPool();
    m_pool->setModuleName(m_name);
    return nullptr;
}

Core::Ref<Core::Exception> RecoveryManager::addWorker(Core::WorkerPool* pool, int index) {
    Core::Ref<RecoverService> worker(new RecoverService());
    const Core::StringValue name = m_name + Core::StringValue(".worker-" + std::to_string(index));
    worker->setThreadName(name);
    Core::Ref<Core::Exception> ignored = worker->initialize(m_metaspace, name);
    worker->setSpaceManager(m_spaceManager);
    worker->setCancel(m_cancel);
    return pool->addWorker(worker.get());
}

Core::Ref<Core::Map> RecoveryManager::request(const Core::StringValue& space, int policy, bool keepFiles,
                                              int quorumSize, bool waitForReady, bool async,
                                              Core::Map* results) const {
    Core::Ref<Core::Map> map(new Core::TreeMap());
    map->insert(Core::Value("name"), Core::Value("recover_space"));
    map->insert(Core::Value("space_name"), Core::Value::fromString(space));
    map->insert(Core::Value("recovery_policy"), Core::Value(static_cast<int32_t>(policy)));
    map->insert(Core::Value("keep_files"), Core::Value(keepFiles));
    map->insert(Core::Value("quorum_size"), Core::Value(static_cast<int32_t>(quorumSize)));
    map->insert(Core::Value("wait_for_ready"), Core::Value(waitForReady));
    map->insert(Core::Value("recovery_async"), Core::Value(async));
    map->insert(Core::Value("result_list"), Core::Value(static_cast<Core::Object*>(results)));
    return map;
}

Core::Ref<Core::Exception> RecoveryManager::recover(int policy, bool keepFiles, int quorumSize, int threadCount,
                                                    bool recoveryAsync) {
    XQ_LOG(m_name, Core::LogDefs::INFO,
           "Starting recovery for metaspace " << (m_metaspace ? m_metaspace->getName() : Core::StringValue()));
    if (!m_pool) XQ_RETURN_IF_ERROR(initialize(m_metaspace));
    Core::Ref<Core::StringList> names(new Core::StringList());
    Core::Ref<Core::Map> results(new Core::TreeMap());
    XQ_RETURN_IF_ERROR(getSpaces(names.get(), results.get()));
    // No worker would leave the requests waiting for a later recovery, or
    // a synchronous call returning at once with nothing recovered.
    const int workers = threadCount > 0 ? threadCount : 1;
    for (int i = 0; i < workers; ++i) Core::Ref<Core::Exception> ignored = addWorker(m_pool.get(), i);
    for (size_t i = 0; i < names->size(); ++i) {
        Core::Ref<Core::Map> one =
            request((*names)[i], policy, keepFiles, quorumSize, true, recoveryAsync, results.get());
        XQ_RETURN_IF_ERROR(m_pool->handleObject(one.get(), 0));
    }
    if (recoveryAsync) return nullptr;
    m_pool->stopWorkers();
    for (size_t i = 0; i < names->size(); ++i) {
        const Core::Value* v = results->getValue(Core::Value::fromString((*names)[i]));
        auto* err = v ? dynamic_cast<Core::Exception*>(v->getObject()) : nullptr;
        if (err) return Core::Ref<Core::Exception>::share(err);
    }
    return nullptr;
}

Core::Ref<Core::Exception> RecoveryManager::checkSpace(const Core::StringValue& name) const {
    Core::Ref<FullSpaceDef> def;
    Core::Ref<Core::Exception> lookup;
    SpaceDefSpace* defs = m_spaceManager ? m_spaceManager->getSpaceDefSpace() : nullptr;
    if (defs) lookup = defs->getSpaceDef(def, name);
    if (!def && !lookup && m_spaceManager) lookup = m_spaceManager->getFullSpaceDef(def, name);
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    if (lookup || !spaceDef) return XQ_ERROR(SpaceErrors::SPACE_NOT_FOUND, "space_name=" + name.str());
    if (spaceDef->getPersistenceType() != SpaceDef::SHARED_NOTHING)
        return XQ_ERROR(SpaceErrors::RECOVER_NOT_SUPPORTED, "space_name=" + name.str());
    return nullptr;
}

Core::Ref<Core::Exception> RecoveryManager::recoverSpace(const Core::StringValue& name, int policy,
                                                         bool keepFiles, int quorumSize, bool recoveryAsync) {
    XQ_RETURN_IF_ERROR(checkSpace(name));
    if (recoveryAsync) {
        XQ_RETURN_IF_ERROR(recoverSpaceAsync(name, policy, keepFiles, quorumSize));
        return nullptr;
    }
    Core::Ref<Core::WorkerPool> pool(new Core::WorkerPool());
    pool->setModuleName(m_name);
    XQ_LOG(m_name, Core::LogDefs::INFO, "Starting recovery for space " << name);
    Core::Ref<Core::Exception> ignored = addWorker(pool.get(), 0);
    Core::Ref<Core::Map> results(new Core::TreeMap());
    results->insert(Core::Value::fromString(name), Core::Value());
    Core::Ref<Core::Map> one = request(name, policy, keepFiles, quorumSize, false, false, results.get());
    XQ_RETURN_IF_ERROR(pool->handleObject(one.get(), 0));
    pool->stop();
    const Core::Value* v = results->getValue(Core::Value::fromString(name));
    auto* err = v ? dynamic_cast<Core::Exception*>(v->getObject()) : nullptr;
    return Core::Ref<Core::Exception>::share(err);
}

Core::Ref<Core::Exception> RecoveryManager::recoverSpaceAsync(const Core::StringValue& name, int policy,
                                                              bool keepFiles, int quorumSize) {
    XQ_RETURN_IF_ERROR(checkSpace(name));
    XQ_LOG(m_name, Core::LogDefs::INFO,
           "Issuing recover for space " << name << " with options " << SpaceState::getRecoveryPolicyAsString(policy));
    SpaceStateSpace* states = m_spaceManager ? m_spaceManager->getSpaceStateSpace() : nullptr;
    if (!states) return XQ_ERROR(SpaceErrors::SPACE_NOT_FOUND, "space_name=$space_state");
    XQ_RETURN_IF_ERROR(states->recover(name, policy, keepFiles, quorumSize));
    return nullptr;
}

Core::Ref<Core::Exception> RecoveryManager::getSpaces(Core::StringList* names, Core::Map* results) {
    SpaceDefSpace* defs = m_spaceManager ? m_spaceManager->getSpaceDefSpace() : nullptr;
    if (!defs) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no $spacedef_space");
    for (const Core::Ref<FullSpaceDef>& def : defs->getLocalSpaceDefs()) {
        SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
        if (!spaceDef) continue;
        if (spaceDef->getPersistenceType() == SpaceDef::SHARED_NOTHING) {
            names->push_back(spaceDef->getSpaceName());
            results->insert(Core::Value::fromString(spaceDef->getSpaceName()), Core::Value());
        } else {
            XQ_LOG(m_name, Core::LogDefs::FINEST, "Not SN space, space_name=" << spaceDef->getSpaceName());
        }
    }
    return nullptr;
}

void RecoveryManager::streamOut(std::ostream& out, Core::Format, int indent) const {
    const std::string tabs(static_cast<size_t>(indent > 0 ? indent : 0), '\t');
    out << tabs << "<RecoveryManager>\n" << tabs << "</RecoveryManager>";
}

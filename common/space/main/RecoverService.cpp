#include "common/space/main/RecoverService.h"

#include <iostream>
#include <mutex>
#include <sstream>

#include "common/metaspace/Metaspace.h"
#include "common/space/system/SpaceState.h"
#include "common/space/system/SpaceStateSpace.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"
#include "core/system/SysLogger.h"
#include "core/system/System.h"

namespace {

const Core::Value* entry(Core::Map* map, const char* key) {
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    return v && !v->isNone() ? v : nullptr;
}

Core::StringValue textOf(Core::Map* map, const char* key) {
    const Core::Value* v = entry(map, key);
    return v && v->getString() ? Core::StringValue(v->getString()->c_str()) : Core::StringValue();
}

}  // namespace

RecoverService::RecoverService() = default;
RecoverService::~RecoverService() = default;

Core::Ref<Core::Exception> RecoverService::initialize(Metaspace* metaspace, const Core::StringValue& name) {
    setModuleName(name);
    if (Core::SysLogger* logger = Core::System::instance()->getSysLogger()) logger->addModule(name);
    m_spaceManager = metaspace ? metaspace->getSpaceManager() : nullptr;
    return nullptr;
}

void RecoverService::processObject(Core::Object* object) {
    Core::Ref<Core::Exception> err;
    auto* map = dynamic_cast<Core::Map*>(object);
    if (map && textOf(map, "name") == Core::StringValue("recover_space")) {
        err = processRecover(map);
    } else {
        std::ostringstream dump;
        dump << "\n";
        if (object) object->streamOut(dump, Core::Format(), 0);
        err = XQ_ERROR(Core::CoreErrors::BAD_OBJECT, dump.str());
    }
    if (err) XQ_LOG(getModuleName(), Core::LogDefs::WARNING, err->toString());
}

void RecoverService::processStop(Core::Stop* stop) {
    XQ_LOG(getModuleName(), Core::LogDefs::FINE, "stopping worker thread " << getThreadName());
    Core::Worker::processStop(stop);
}

Core::Ref<Core::Exception> RecoverService::processRecover(Core::Map* request) {
    const Core::StringValue space = textOf(request, "space_name");
    const Core::Value* v = nullptr;
    const int32_t policy = (v = entry(request, "recovery_policy")) ? v->getInt32() : 0;
    const bool keepFiles = (v = entry(request, "keep_files")) ? v->getBool() : false;
    const int32_t quorum = (v = entry(request, "quorum_size")) ? v->getInt32() : 0;
    const bool waitForReady = (v = entry(request, "wait_for_ready")) ? v->getBool() : false;
    const bool async = (v = entry(request, "recovery_async")) ? v->getBool() : false;
    v = entry(request, "result_list");
    Core::Map* results = v ? dynamic_cast<Core::Map*>(v->getObject()) : nullptr;

    XQ_LOG(getModuleName(), Core::LogDefs::INFO,
           "Issuing recover for space " << space << " with options " << SpaceState::getRecoveryPolicyAsString(policy));
    // Held for the whole wait: a reset of the member drops the manager's
    // reference meanwhile.
    Core::Ref<SpaceStateSpace> held = m_spaceManager ? m_spaceManager->holdSpaceStateSpace() : nullptr;
    SpaceStateSpace* states = held.get();
    Core::Ref<Core::Exception> failed;
    if (!states) {
        failed = XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "$space_state null");
    } else {
        XQ_RETURN_IF_ERROR(states->recover(space, policy, keepFiles, quorum));
        const std::atomic<bool>* cancel = m_cancel.get();
        failed = waitForReady ? states->waitForReady(space, cancel) : states->waitForLoading(space, cancel);
        if (!failed) return nullptr;
    }
    // A failed wait is the caller's outcome, not the worker's error.
    if (results) {
        // Workers of one recovery share the result list.
        static std::mutex resultsLock;
        std::lock_guard<std::mutex> guard(resultsLock);
        if (results->getValue(Core::Value::fromString(space)))
            results->insert(Core::Value::fromString(space), Core::Value(static_cast<Core::Object*>(failed.get())));
    }
    if (!async) XQ_LOG(getModuleName(), Core::LogDefs::WARNING, failed->getLastMsg());
    return nullptr;
}

#include "common/metaspace/SpaceManagerProcessor.h"

#include "common/space/main/Space.h"

#include <string>

#include "common/gmp/GmpMessageFactory.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/MemberDescriptor.h"
#include "core/lang/CoreErrors.h"
#include "core/model/ObjectHandler.h"
#include "core/system/Log.h"

namespace {

const Core::Value* valueOf(MetaspaceRequest* request, const char* key) {
    Core::Map* map = request->getRequest();
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    return v && !v->isNone() ? v : nullptr;
}

Core::StringValue text(MetaspaceRequest* request, const char* key) {
    const Core::Value* v = valueOf(request, key);
    return v && v->getString() ? Core::StringValue(v->getString()->c_str()) : Core::StringValue();
}

int32_t integer(MetaspaceRequest* request, const char* key) {
    const Core::Value* v = valueOf(request, key);
    return v ? v->getInt32() : 0;
}

bool flag(MetaspaceRequest* request, const char* key) {
    const Core::Value* v = valueOf(request, key);
    return v && v->getBool();
}

template <class T>
T* object(MetaspaceRequest* request, const char* key) {
    const Core::Value* v = valueOf(request, key);
    return v ? dynamic_cast<T*>(v->getObject()) : nullptr;
}

}  // namespace

SpaceManagerProcessor::SpaceManagerProcessor() : m_spaceManager(nullptr) {}

void SpaceManagerProcessor::initialize(const Core::StringValue& moduleName, SpaceManager* spaceManager) {
    m_moduleName = moduleName;
    m_spaceManager = spaceManager;
}

void SpaceManagerProcessor::finish(MetaspaceRequest* request, Core::Exception* error) {
    request->setResponseIfEmpty(error);
    request->give();
}

Core::Ref<Core::Exception> SpaceManagerProcessor::missing(const char* key) {
    return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, std::string("request without ") + key);
}

bool SpaceManagerProcessor::ready(MetaspaceRequest* request) {
    if (m_spaceManager) return true;
    Core::Ref<Core::Exception> err =
        XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no space manager");
    finish(request, err.get());
    return false;
}

bool SpaceManagerProcessor::process(MetaspaceRequest* request) {
    typedef void (SpaceManagerProcessor::*Handler)(MetaspaceRequest*);
    static const struct {
        const char* name;
        Handler handler;
    } HANDLERS[] = {
        {"spacemanager.autojoin_space", &SpaceManagerProcessor::processAutojoinSpace},
        {"spacemanager.join_system_spaces", &SpaceManagerProcessor::processJoinSystemSpaces},
        {"spacemanager.leave_spaces", &SpaceManagerProcessor::processLeaveSpaces},
        {"spacemanager.reset_spaces", &SpaceManagerProcessor::processResetSpaces},
        {"spacemanager.define_space", &SpaceManagerProcessor::processDefineSpace},
        {"spacemanager.alter_space", &SpaceManagerProcessor::processAlterSpace},
        {"spacemanager.create_space", &SpaceManagerProcessor::processCreateSpace},
        {"spacemanager.destroy_space", &SpaceManagerProcessor::processDestroySpace},
        {"spacemanager.drop_space", &SpaceManagerProcessor::processDropSpace},
        {"spacemanager.remove_space", &SpaceManagerProcessor::processRemoveSpace},
        {"spacemanager.recover_space", &SpaceManagerProcessor::processRecoverSpace},
        {"spacemanager.resume_space", &SpaceManagerProcessor::processResumeSpace},
        {"spacemanager.reset_space", &SpaceManagerProcessor::processResetSpace},
        {"spacemanager.recover", &SpaceManagerProcessor::processRecover},
        {"spacemanager.cleanup_data_store", &SpaceManagerProcessor::processCleanupDatastore},
        {"spacemanager.suspend_persistence", &SpaceManagerProcessor::processSuspendPersistence},
        {"spacemanager.resume_persistence", &SpaceManagerProcessor::processResumePersistence},
    };
    const Core::StringValue name = request->getName();
    for (const auto& entry : HANDLERS) {
        if (name != entry.name) continue;
        if (ready(request)) (this->*entry.handler)(request);
        return true;
    }
    return false;
}

void SpaceManagerProcessor::processAutojoinSpace(MetaspaceRequest* request) {
    if (!m_spaceManager->holdsSpaceDefs()) return;
    Core::Ref<Core::Exception> err = m_spaceManager->autoJoinSpace(text(request, "space_name"));
    finish(request, err.get());
}

void SpaceManagerProcessor::processJoinSystemSpaces(MetaspaceRequest* request) {
    Core::Ref<Core::Exception> err = m_spaceManager->createSystemSpaces();
    if (err) {
        XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "createSystemSpaces failed " << err->toString());
        finish(request, err.get());
        return;
    }
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "createSystemSpaces OK");
    err = m_spaceManager->joinSystemSpaces();
    if (err) {
        XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "joinsystemspaces failed " << err->toString());
        finish(request, err.get());
        return;
    }
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "joinsystemspaces ok");
    request->clearResponse();
    request->give();
}

void SpaceManagerProcessor::processLeaveSpaces(MetaspaceRequest* request) {
    finish(request, m_spaceManager->leaveSpaces().get());
}

void SpaceManagerProcessor::processResetSpaces(MetaspaceRequest* request) {
    m_spaceManager->resetSpaces();
    Core::ObjectHandler* handler = object<Core::ObjectHandler>(request, "handler");
    MemberDescriptor* manager = object<MemberDescriptor>(request, "manager_descriptor");
    if (!handler) {
        XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "reset_spaces without a handler to continue");
        return;
    }
    Core::Ref<Core::Map> next = GmpMessageFactory().createContinueReset(manager);
    handler->handleObject(next.get(), 0);
}

void SpaceManagerProcessor::processDefineSpace(MetaspaceRequest* request) {
    FullSpaceDef* def = object<FullSpaceDef>(request, "full_space_def");
    finish(request, (def ? m_spaceManager->defineSpace(def) : missing("full_space_def")).get());
}

void SpaceManagerProcessor::processAlterSpace(MetaspaceRequest* request) {
    FullSpaceDef* def = object<FullSpaceDef>(request, "full_space_def");
    finish(request, (def ? m_spaceManager->alterSpace(def) : missing("full_space_def")).get());
}

void SpaceManagerProcessor::processCreateSpace(MetaspaceRequest* request) {
    Core::Ref<Space> space;
    Core::Ref<Core::Exception> err = m_spaceManager->joinSpace(
        space, text(request, "space_name"), object<SpaceMemberDef>(request, "space_member_def"));
    if (err)
        request->setResponseIfEmpty(err.get());
    else if (space)
        request->setResponseIfEmpty(space.get());
    request->give();
}

void SpaceManagerProcessor::processDestroySpace(MetaspaceRequest* request) {
    Space* space = object<Space>(request, "space");
    const auto role = static_cast<SpaceMemberDef::DistributionRole>(integer(request, "distribution_role"));
    finish(request, (space ? m_spaceManager->destroySpace(space, role, flag(request, "force_leave"))
                           : missing("space"))
                        .get());
}

void SpaceManagerProcessor::processDropSpace(MetaspaceRequest* request) {
    finish(request,
           m_spaceManager->dropSpace(text(request, "space_name"), flag(request, "do_client_check")).get());
}

void SpaceManagerProcessor::processRemoveSpace(MetaspaceRequest* request) {
    if (Space* space = object<Space>(request, "space")) m_spaceManager->removeSpace(space->getName());
    request->clearResponse();
    request->give();
}

void SpaceManagerProcessor::processRecoverSpace(MetaspaceRequest* request) {
    finish(request, m_spaceManager
                        ->recoverSpace(text(request, "space_name"), integer(request, "recovery_policy"),
                                       flag(request, "keep_files"), integer(request, "quorum_size"),
                                       flag(request, "recovery_async"))
                        .get());
}

void SpaceManagerProcessor::processResumeSpace(MetaspaceRequest* request) {
    finish(request, m_spaceManager->resumeSpace(text(request, "space_name")).get());
}

void SpaceManagerProcessor::processResetSpace(MetaspaceRequest* request) {
    finish(request, m_spaceManager->resetSpace(text(request, "space_name")).get());
}

void SpaceManagerProcessor::processRecover(MetaspaceRequest* request) {
    finish(request, m_spaceManager
                        ->recover(integer(request, "recovery_policy"), flag(request, "keep_files"),
                                  integer(request, "quorum_size"), integer(request, "thread_count"),
                                  flag(request, "recovery_async"))
                        .get());
}

void SpaceManagerProcessor::processCleanupDatastore(MetaspaceRequest* request) {
    finish(request, m_spaceManager->cleanupDatastore(request->getRequest()).get());
}

void SpaceManagerProcessor::processSuspendPersistence(MetaspaceRequest* request) {
    finish(request, m_spaceManager->suspendPersistence(request->getRequest()).get());
}

void SpaceManagerProcessor::processResumePersistence(MetaspaceRequest* request) {
    finish(request, m_spaceManager->resumePersistence(request->getRequest()).get());
}

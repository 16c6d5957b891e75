#include "common/metaspace/MetaspaceActor.h"

#include <sstream>

#include "common/metaspace/Metaspace.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/Space.h"
#include "core/collection/HashMap.h"
#include "core/security/cred/Subject.h"
#include "core/concurrency/Lock.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

const Core::StringValue MetaspaceActor::EXPIRE_RESULT("remote.metaspace.expire.result");

namespace {

Core::StringValue nameOf(const Core::Map* map) {
    const Core::Value* name = map ? map->getValue(Core::Value("name")) : nullptr;
    if (!name || !name->getString()) return Core::StringValue();
    return Core::StringValue(name->getString()->c_str());
}

}  // namespace

MetaspaceActor::MetaspaceActor()
    : Core::Actor(true, DEFAULT_STACK_SIZE, Core::NO_LIMIT, 1),
      m_membership(nullptr),
      m_results(nullptr),
      m_hasSpaces(false),
      m_timerLock(new Core::Mutex()) {}

MetaspaceActor::~MetaspaceActor() { stop(); }

Core::Ref<Core::Exception> MetaspaceActor::stop() {
    Core::Ref<Core::Timer> timer;
    {
        Core::LockGuard guard(m_timerLock.get());
        timer = m_expiryTimer;
        m_expiryTimer = nullptr;
    }
    if (timer) timer->cancel();
    return Core::Actor::stop();
}

Core::Ref<Core::Exception> MetaspaceActor::initialize(const Core::StringValue& moduleName,
                                                      MembershipRequests* membership,
                                                      InvocationResults* results,
                                                      SpaceManager* spaceManager,
                                                      Core::SecurityProvider* provider) {
    setModuleName(moduleName);
    setThreadName(moduleName);
    m_membership = membership;
    m_results = results;
    m_spaces.initialize(moduleName, spaceManager);
    m_hasSpaces = spaceManager != nullptr;
    m_provider = Core::Ref<Core::SecurityProvider>::share(provider);
    Core::Ref<Core::HashMap> expiry(new Core::HashMap());
    expiry->insert(Core::Value("name"), Core::Value(EXPIRE_RESULT.c_str()));
    Core::LockGuard guard(m_timerLock.get());
    if (m_expiryTimer) m_expiryTimer->cancel();
    m_expiryTimer = Core::Ref<Core::Timer>(new Core::Timer(this, expiry.get(), 0));
    m_expiryTimer->start(static_cast<int32_t>(InvocationResults::EXPIRY_PERIOD_MS), false);
    return nullptr;
}

void MetaspaceActor::finish(MetaspaceRequest* request, Core::Exception* error) {
    request->setResponseIfEmpty(error);
    request->give();
}

void MetaspaceActor::processObject(Core::Object* object) {
    if (MetaspaceRequest* request = dynamic_cast<MetaspaceRequest*>(object)) {
        processRequest(request);
    } else if (AdminRequest* admin = dynamic_cast<AdminRequest*>(object)) {
        processAdminRequest(admin);
    } else if (Core::Map* map = dynamic_cast<Core::Map*>(object)) {
        processMap(map);
    } else {
        std::ostringstream dump;
        if (object) object->streamOut(dump, static_cast<Core::Format>(1), 0);
        XQ_LOG_CODE(getModuleName(), Core::LogDefs::ERROR, Core::CoreErrors::BAD_OBJECT,
                    "\n" << dump.str());
    }
}

void MetaspaceActor::processRequest(MetaspaceRequest* request) {
    typedef Core::Ref<Core::Exception> (MembershipRequests::*Handover)(MetaspaceRequest*);
    static const struct {
        const char* name;
        Handover handover;
    } MEMBERSHIP[] = {
        {"metaspace.leave", &MembershipRequests::leaveMetaspace},
        {"metaspace.join", &MembershipRequests::joinMetaspace},
        {"metaspace.suspend", &MembershipRequests::suspendMetaspace},
        {"metaspace.resume", &MembershipRequests::resumeMetaspace},
        {"metaspace.cluster_msg", &MembershipRequests::clusterMsg},
    };
    const Core::StringValue name = request->getName();
    Core::Ref<Core::Exception> refused = checkAccess(request);
    if (refused) {
        finish(request, refused.get());
        return;
    }
    if (m_hasSpaces && m_spaces.process(request)) return;
    for (const auto& entry : MEMBERSHIP) {
        if (name != entry.name) continue;
        Core::Ref<Core::Exception> err;
        if (!m_membership)
            err = XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no membership front");
        else
            err = (m_membership->*entry.handover)(request);
        // Handed over: the membership side answers it.
        if (err) finish(request, err.get());
        return;
    }
    Core::Ref<Core::Exception> unknown =
        XQ_ERROR(Core::StringValue(), "Unknown message name=" + name.str());
    finish(request, unknown.get());
}

Core::Ref<Core::Exception> MetaspaceActor::checkAccess(Core::Object* object) {
    MetaspaceRequest* request = dynamic_cast<MetaspaceRequest*>(object);
    if (!request) return nullptr;
    Core::Map* map = request->getRequest();
    auto value = [map](const char* key) -> const Core::Value* {
        const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
        return v && !v->isNone() ? v : nullptr;
    };
    const Core::Value* spaceValue = value("space_name");
    Core::StringValue space = spaceValue && spaceValue->getString()
                                  ? Core::StringValue(spaceValue->getString()->c_str())
                                  : Core::StringValue();
    if (space.isEmpty()) {
        const Core::Value* defValue = value("full_space_def");
        FullSpaceDef* def = defValue ? dynamic_cast<FullSpaceDef*>(defValue->getObject()) : nullptr;
        if (def && def->getSpaceDef()) space = def->getSpaceDef()->getSpaceName();
    }
    if (Space::isSystemSpaceName(space)) return nullptr;
    if (!m_provider || !m_provider->isAclVerifier()) return nullptr;
    const Core::Value* privilege = value("space_privilege");
    const int access = privilege ? privilege->getInt32() : 0;
    const Core::Value* subjectValue = value("space_privilege_subject");
    Core::Subject* subject = subjectValue ? dynamic_cast<Core::Subject*>(subjectValue->getObject()) : nullptr;
    if (!m_provider->isActive()) return nullptr;
    Core::Ref<Core::Exception> err =
        subject ? m_provider->checkAccess(m_provider->getDataCtx(), space, subject, access)
                : m_provider->checkAccess(m_provider->getDataCtx(), space, access);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> MetaspaceActor::processAdminRequest(AdminRequest* request) {
    Core::Map* map = request->getRequest();
    const Core::StringValue name = nameOf(map);
    const Core::Value* target = map ? map->getValue(Core::Value("metaspace")) : nullptr;
    std::ostringstream dump;
    if (name == AdminRequest::ADMIN_LOG_COMMAND) {
        Metaspace* metaspace = target ? dynamic_cast<Metaspace*>(target->getObject()) : nullptr;
        if (!metaspace) {
            Core::Ref<Core::Exception> err = XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no metaspace to dump");
            request->acknowledge(err.get());
            return nullptr;
        }
        metaspace->streamOut(dump, static_cast<Core::Format>(1), 0);
    } else if (name == AdminRequest::ADMIN_ACTOR_COMMAND) {
        const Core::Value* depth = map->getValue(Core::Value("depth"));
        Core::Actor::streamOut(dump, static_cast<Core::Format>(1),
                               depth && !depth->isNone() ? depth->getInt32() : 0);
    } else {
        Core::Ref<Core::Exception> err = XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "name=" + name.str());
        request->acknowledge(err.get());
        return nullptr;
    }
    Core::Ref<Core::String> text(new Core::String(dump.str().c_str()));
    request->acknowledge(text.get());
    return nullptr;
}

void MetaspaceActor::processMap(Core::Map* map) {
    const Core::StringValue name = nameOf(map);
    if (name != EXPIRE_RESULT) {
        XQ_LOG(getModuleName(), Core::LogDefs::WARNING, "Unhandled map name=" << name);
        return;
    }
    if (m_results) m_results->expireResult();
    // Counted from the end of this ageing, not at a fixed rate.
    Core::LockGuard guard(m_timerLock.get());
    if (m_expiryTimer)
        m_expiryTimer->start(static_cast<int32_t>(InvocationResults::EXPIRY_PERIOD_MS), false);
}

void MetaspaceActor::processStop(Core::Stop* stop) {
    Core::Ref<Core::Timer> timer;
    {
        Core::LockGuard guard(m_timerLock.get());
        timer = m_expiryTimer;
        m_expiryTimer = nullptr;
    }
    if (timer) timer->cancel();
    Core::Actor::processStop(stop);
}

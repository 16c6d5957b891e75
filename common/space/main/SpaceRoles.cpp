// Role changes of the local member in a space: join, seeder, leech, leave.
// Each is one peer-change request that the space's actor carries out ahead
// of the data requests; the space mutex keeps them one at a time.

#include "common/ConfigKeys.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceErrors.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/PeerChangeReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/request/SpaceRequest.h"
#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"
#include "core/system/MethodWatch.h"

namespace {

const char* const START_LINE = "start\n----------------------------------------";
const char* const END_LINE = "end\n----------------------------------------";

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* operation) {
    if (err) err->trace(XQ_FILE, __LINE__, operation);
    return err;
}

}  // namespace

Core::Ref<Core::Exception> Space::changeRole(const char* operation, int32_t kind, bool force, bool wait) {
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, nullptr, operation));
    Core::Ref<PeerChangeReq> change(new PeerChangeReq(requestId.get(), kind, force));
    if (kind == PeerChangeReq::JOIN)
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "request_id=" << requestId->toString());
    Core::Ref<SpaceRequest> request(
        new SpaceRequest(change.get(), getRequestLock(), SpaceRequest::ETERNAL_LIFE, SpaceRequest::ETERNAL_LIFE));
    request->setRetry(true);
    request->setLocalClient(true);
    if (wait) XQ_RETURN_IF_ERROR(checkNotOnActor(operation));
    XQ_RETURN_IF_ERROR(postToActor(request.get(), 0, operation));
    if (!wait) return nullptr;
    request->block();
    Core::Ref<Core::Exception> err;
    // Any answer but a refusal with an error is the change done.
    ackOf<SpaceAck>(request.get(), err, operation, nullptr, true);
    if (err && err->getRootCause() == SpaceErrors::BAD_RSP) err = nullptr;
    return err;
}

Core::Ref<Core::Exception> Space::join() {
    Core::MethodWatch watch(m_logModule, "join", Core::LogDefs::INFO);
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, START_LINE);
    Core::LockGuard guard(m_spaceLock.get());
    SpaceManager* manager = m_components ? m_components->m_spaceManager.get() : nullptr;
    Core::Ref<Space> registered = manager ? manager->getSpace(m_name) : Core::Ref<Space>();
    if (registered.get() != this)
        return framed(XQ_ERROR(SpaceErrors::PEER_INVALID, "space not registered: " + m_name.str()), "join");
    XQ_RETURN_IF_ERROR(changeRole("join", PeerChangeReq::JOIN, false, true));
    // Listener definitions are restored once the metaspace keeps them.
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, END_LINE);
    return nullptr;
}

Core::Ref<Core::Map> Space::getFilePersisterConfig() {
    Core::Ref<Core::Map> config(new Core::TreeMap());
    if (!m_spaceMemberDef) m_spaceMemberDef = new SpaceMemberDef();
    Core::Ref<Core::Map> memberDef = m_spaceMemberDef->getAsMap();
    if (memberDef)
        for (Core::MapConstIter it = static_cast<const Core::Map*>(memberDef.get())->begin();
             it != static_cast<const Core::Map*>(memberDef.get())->end(); ++it)
            config->insert(*it.key(), *it.value());
    Metaspace* metaspace = m_components ? m_components->m_metaspace : nullptr;
    LocalMember* local = metaspace ? metaspace->getLocalMember() : nullptr;
    MemberDescriptor* descriptor = local ? local->getDescriptor() : nullptr;
    if (descriptor)
        config->insert(Core::Value(ConfigKeys::NODE_NAME), Core::Value::fromString(descriptor->getMemberName()));
    SpaceManager* manager = m_components ? m_components->m_spaceManager.get() : nullptr;
    Core::Map* managerConfig = manager ? manager->getConfig() : nullptr;
    if (managerConfig) {
        const Core::Value* dataStore =
            static_cast<const Core::Map*>(managerConfig)->getValue(Core::Value(ConfigKeys::XQ_DATA_STORE));
        Core::String* text = dataStore ? dataStore->getString() : nullptr;
        if (text && text->c_str()[0] != '\0')
            config->insert(Core::Value(ConfigKeys::XQ_DATA_STORE), *dataStore);
    }
    return config;
}

Core::Ref<Core::Exception> Space::toSeeder() {
    Core::MethodWatch watch(m_logModule, "toSeeder", Core::LogDefs::INFO);
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, START_LINE);
    Core::LockGuard guard(m_spaceLock.get());
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    if (spaceDef && spaceDef->getPersistenceType() == SpaceDef::SHARED_NOTHING) {
        // Seeding a shared-nothing space without its file persister would
        // keep entries no data store ever sees.
        Core::Ref<Core::Map> config = getFilePersisterConfig();
        Core::Ref<Core::Exception> err =
            XQ_ERROR(MetaspaceErrors::REQ_NOT_SUPPORTED, "file persister for a shared-nothing space");
        XQ_LOG(m_logModule, Core::LogDefs::FINER, "\n" << err->toString());
        return framed(err, "toSeeder");
    }
    const Core::StringValue& defName = spaceDef ? spaceDef->getSpaceName() : m_name;
    const bool wait = isPersisterSpaceName(defName) || isRouterSpaceName(defName) || isSystemSpace();
    XQ_RETURN_IF_ERROR(changeRole("toSeeder", PeerChangeReq::TO_SEEDER, false, wait));
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, END_LINE);
    return nullptr;
}

#define XQ_ROLE_CHANGE(method, kind, force)                                        \
    Core::Ref<Core::Exception> Space::method() {                                   \
        Core::MethodWatch watch(m_logModule, #method, Core::LogDefs::INFO);        \
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, START_LINE);                    \
        Core::LockGuard guard(m_spaceLock.get());                                  \
        XQ_RETURN_IF_ERROR(changeRole(#method, PeerChangeReq::kind, force, true)); \
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, END_LINE);                      \
        return nullptr;                                                            \
    }

XQ_ROLE_CHANGE(toLeech, TO_LEECH, false)
XQ_ROLE_CHANGE(forceToLeech, TO_LEECH, true)
XQ_ROLE_CHANGE(leave, LEAVE, false)
XQ_ROLE_CHANGE(forceLeave, LEAVE, true)

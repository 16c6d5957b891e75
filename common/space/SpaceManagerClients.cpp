// The spaces of a remote client: opened and closed by use count, each with
// an actor of its own that reaches the grid through the proxies, stopped
// together on leave, and told of lost proxy connections and time-outs.

#include "common/space/SpaceManager.h"

#include <sstream>

#include "common/remote/client/RemoteMetaspace.h"
#include "common/remote/client/RemoteSpaceActor.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/UserSpace.h"
#include "common/space/system/SpaceDefSpace.h"
#include "core/collection/HashMap.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

Core::Ref<Core::Exception> SpaceManager::createRemoteSpace(Core::Ref<Space>& space, const Core::StringValue& name,
                                                           Core::Dispatcher* dispatcher,
                                                           MemberDescriptor* descriptor) {
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    space = getSpace(name);
    if (space) {
        const int64_t uses = space->incrementUseCount();
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "space use_count=" << uses);
        return nullptr;
    }
    Core::Ref<FullSpaceDef> def;
    Core::Ref<Core::Exception> err = getSpaceDefSpace()->getSpaceDef(def, name);
    if (err || !def) {
        if (!err) err = XQ_ERROR(SpaceErrors::SPACE_DEF_NOT_FOUND, Core::StringValue());
        err->setNoTrace(false);
        err->addExceptionFrame(SpaceErrors::SPACE_DEF_NOT_FOUND + Core::StringValue(" name=") + name, XQ_FILE,
                               __LINE__, "createRemoteSpace");
        return err;
    }
    if (Core::Log::isEnabled(m_logModule, Core::LogDefs::FINEST)) {
        std::ostringstream text;
        def->streamOut(text, Core::Format(), 0);
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "creating space using full space def=\n" << text.str());
    }
    space = Core::Ref<Space>(new UserSpace());
    Core::Ref<RemoteSpaceActor> actor(new RemoteSpaceActor());
    if (!dynamic_cast<RemoteMetaspace*>(m_metaspace)) {
        space = nullptr;
        return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
    }
    err = space->initRemote(name, m_metaspace, def.get(), actor.get(), descriptor, m_config.get());
    if (!err) err = actor->initialize(space->getComponents(), dispatcher);
    if (err) {
        space = nullptr;
        return XQ_TRACE(err);
    }
    err = space->start();
    if (err) {
        Core::Ref<Core::Exception> ignored = space->stop();
        space = nullptr;
        return XQ_TRACE(err);
    }
    addSpace(space.get());
    const int64_t spaces = m_metaspace->incrementUseCount();
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "metaspace use_count=" << spaces);
    const int64_t uses = space->incrementUseCount();
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "space use_count=" << uses);
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::destroyRemoteSpace(Space* space, bool force) {
    if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space");
    if (space->decrementUseCount() != 0 && !force) return nullptr;
    if (m_metaspace) {
        const int64_t spaces = m_metaspace->decrementUseCount();
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "metaspace use_count=" << spaces);
    }
    XQ_RETURN_IF_ERROR(space->stop());
    // Only while the name still names this object: a space opened again
    // since keeps its place.
    Core::Ref<Space> registered = getSpace(space->getSpaceName());
    if (registered.get() == space) removeSpace(space->getSpaceName());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::leaveRemoteSpaces() {
    // Stopping waits for each actor: the registry is walked over a copy,
    // and emptied only once every space has stopped.
    const std::vector<Core::Ref<Space>> spaces = copySpaces();
    for (const Core::Ref<Space>& space : spaces) {
        if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
        XQ_RETURN_IF_ERROR(space->stop());
    }
    {
        Core::LockGuard guard(m_spacesLock.get());
        m_spaces->clear();
    }
    releaseSystemSpace("$sys_stats");
    releaseSystemSpace("$spacedef_space");
    return nullptr;
}

// The map only goes into each actor's queue, so the walk may hold the
// registry.
static void broadcast(Core::Mutex* lock, Core::TreeMap* registry, Core::Map* map) {
    Core::LockGuard guard(lock);
    for (Core::MapConstIter it = static_cast<const Core::TreeMap*>(registry)->begin();
         it != static_cast<const Core::TreeMap*>(registry)->end(); ++it) {
        auto* space = dynamic_cast<Space*>(it.value()->getObject());
        SpaceActor* actor = space ? space->getSpaceActor() : nullptr;
        if (!actor) continue;
        Core::Ref<Core::Exception> ignored = actor->handleObject(map, actor->getDefaultPriority());
    }
}

Core::Ref<Core::Exception> SpaceManager::removeProxyConnection(Core::Connection* connection, bool droppedByClient) {
    Core::Ref<Core::Map> map(new Core::HashMap());
    map->insert(Core::Value("name"), Core::Value("remote.space.remove_connection"));
    map->insert(Core::Value("connection"), Core::Value(static_cast<Core::Object*>(connection)));
    map->insert(Core::Value("retry_delay"), Core::Value(static_cast<int32_t>(droppedByClient ? 0 : PROXY_RETRY_DELAY)));
    broadcast(m_spacesLock.get(), m_spaces.get(), map.get());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::setRemoteClientTimedOut() {
    Core::Ref<Core::Map> map(new Core::HashMap());
    map->insert(Core::Value("name"), Core::Value("remote.space.client_timed_out"));
    broadcast(m_spacesLock.get(), m_spaces.get(), map.get());
    return nullptr;
}

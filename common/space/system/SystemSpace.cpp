#include "common/space/system/SystemSpace.h"

#include "common/space/listener/Listener.h"
#include "common/space/main/SpaceDef.h"
#include "core/collection/FieldDef.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleDef.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/CoreErrors.h"

Core::Ref<FullSpaceDef> SystemSpace::buildDefinition(const Settings& s,
                                                     std::vector<const char*> keyFields) {
    Core::Ref<SpaceDef> space(new SpaceDef());
    space->setSpaceName(s.name);
    space->setDistributionPolicy(s.distribution);
    space->setReplicationCount(s.replicationCount);
    space->setReplicationPolicy(s.replication);
    if (s.virtualNodes > 0) space->setVirtualNodeCount(s.virtualNodes);
    space->setInsertionPolicy(s.insertion);
    if (s.lockTtl != -2) space->setLockTtl(s.lockTtl);
    if (s.spaceWait != -2) space->setSpaceWait(s.spaceWait);
    if (s.writeTimeout != -2) space->setWriteTimeout(s.writeTimeout);
    if (s.readTimeout != -2) space->setReadTimeout(s.readTimeout);
    if (s.ttl != -2) space->setTtl(s.ttl);
    if (s.capacity != -2) space->setCapacity(s.capacity);
    space->setRouted(s.routed);

    Core::Ref<Core::TupleDef> tuple(new Core::TupleDef());
    for (const char* field : keyFields)
        tuple->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef(field, Core::FieldDef::FIELD_STRING)).get());
    tuple->putFieldDef(
        Core::Ref<Core::FieldDef>(new Core::FieldDef("value", Core::FieldDef::FIELD_STRING, true)).get());
    return keyedDefinition(space.get(), tuple.get(), keyFields, Core::IndexDef::HASH_INDEX);
}

Core::Ref<FullSpaceDef> SystemSpace::keyedDefinition(SpaceDef* space, Core::TupleDef* tuple,
                                                     const std::vector<const char*>& keyFields,
                                                     Core::IndexDef::IndexType keyType) {
    Core::Ref<Core::IndexDef> key(new Core::IndexDef());
    key->setName("$key");
    key->setIndexType(keyType);
    for (const char* field : keyFields) key->addFieldName(field);
    Core::Ref<Core::StringList> distribution(new Core::StringList());
    Core::Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
    Core::Ref<FullSpaceDef> def(new FullSpaceDef());
    if (def->initialize(space, tuple, key.get(), distribution.get(), indexes.get())) return nullptr;
    return def;
}

Core::Ref<FullSpaceDef> SystemSpace::createDefinition() const {
    return buildDefinition(getSettings(), getKeyFields());
}

Core::Ref<FullSpaceDef> SystemSpace::recordDefinition(const std::vector<RecordField>& fields,
                                                      const char* keyField) const {
    Core::Ref<FullSpaceDef> base = SystemSpace::createDefinition();
    if (!base) return nullptr;
    Core::Ref<Core::TupleDef> tuple(new Core::TupleDef());
    for (const RecordField& f : fields)
        tuple->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef(f.name, f.type, f.nullable)).get());
    return keyedDefinition(base->getSpaceDef(), tuple.get(), {keyField}, Core::IndexDef::TREE_INDEX);
}

Core::Ref<Core::Exception> SystemSpace::initRemote(Metaspace* metaspace, SpaceActor* actor,
                                                   MemberDescriptor* descriptor, Core::Map* config) {
    Core::Ref<FullSpaceDef> def = createDefinition();
    if (!def) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "system space definition");
    XQ_RETURN_IF_ERROR(Space::initRemote(getSettings().name, metaspace, def.get(), actor, descriptor, config));
    return nullptr;
}

Core::Ref<Core::Exception> SystemSpace::initialize(Metaspace* metaspace, Gmp* gmp,
                                                   Core::Dispatcher* dispatcher, Core::Map* config) {
    Core::Ref<FullSpaceDef> def = createDefinition();
    if (!def) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "system space definition");
    XQ_RETURN_IF_ERROR(Space::initialize(getSettings().name, metaspace, def.get(), gmp, dispatcher, config));
    if (!m_listener) m_listener = createListener();
    if (m_listener) {
        std::vector<std::string> keys;
        for (const char* field : getKeyFields()) keys.emplace_back(field);
        m_listener->setKeyFields(keys);
    }
    return nullptr;
}

void SystemSpace::setListenerManager(SpaceManager* manager) {
    if (m_listener) m_listener->setSpaceManager(manager);
}

Core::Ref<Core::Exception> SystemSpace::start() {
    if (m_listener) XQ_RETURN_IF_ERROR(m_listener->start());
    XQ_RETURN_IF_ERROR(Space::start());
    if (m_listener && !m_spaceListener) {
        // Every copy this member holds: the owner's and the replicas', so a
        // record is heard on each member that seeds the space.
        Core::Ref<Listener> listener(new Listener(m_listener.get(), nullptr));
        listener->setInstanceNum(Listener::NO_INSTANCE_NUM);
        XQ_RETURN_IF_ERROR(attachListener(listener.get()));
        m_spaceListener = listener;
    }
    return nullptr;
}

void SystemSpace::stopListener() {
    // The listener calls the manager; it is stopped before the space so that
    // nothing reaches the manager once the space has gone. The space lets go
    // of it first, waited for a bounded time: its actor may be gone already.
    if (Core::Ref<Listener> attached = std::move(m_spaceListener)) {
        Core::Ref<Core::Semaphore> done(new Core::Semaphore(0));
        if (!detachListener(attached.get(), done.get())) (void)done->tryTake(DETACH_WAIT_MS);
    }
    if (m_listener) (void)m_listener->stop();
}

Core::Ref<Core::Exception> SystemSpace::stop() {
    stopListener();
    return Space::stop();
}

Core::Ref<Core::Exception> SystemSpace::reset() {
    stopListener();
    return Space::reset();
}

void SystemSpace::notifyPut(Core::Object* record, Core::Object* replaced) const {
    if (m_listener) m_listener->post(SystemSpaceListener::PUT, record, replaced);
}

void SystemSpace::notifyTake(Core::Object* record) const {
    if (m_listener) m_listener->post(SystemSpaceListener::TAKE, record, nullptr);
}

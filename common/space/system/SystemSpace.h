#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/space/listener/Listener.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/Space.h"
#include "common/space/system/SystemSpaceListener.h"
#include "core/collection/FieldDef.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"

class Gmp;
class Metaspace;
class SpaceManager;
namespace Core {
class Dispatcher;
}

// A space the grid keeps for itself. Each kind builds its own definition
// (schema and space settings) and initialises under its fixed name; the
// object stays empty and unregistered until then.
class SystemSpace : public Space {
public:
    // The settings one kind of system space gives its definition; every
    // other setting keeps the definition's default.
    struct Settings {
        const char* name = "";
        SpaceDef::DistributionPolicy distribution = SpaceDef::DISTRIBUTED;
        int32_t replicationCount = 0;
        SpaceDef::ReplicationPolicy replication = SpaceDef::ASYNC_REPLICATION;
        int32_t virtualNodes = 0;  // 0 keeps the default
        SpaceDef::InsertionPolicy insertion = SpaceDef::INSERT_REPLACE;
        int64_t lockTtl = -2;  // -2 keeps the default in each of these
        int64_t spaceWait = -2;
        int64_t writeTimeout = -2;
        int64_t readTimeout = -2;
        int64_t ttl = -2;
        int64_t capacity = -2;
        bool routed = false;
    };

    using Space::initialize;
    bool isSystemSpace() const override { return true; }
    // Builds the kind's definition and initialises the space under its name.
    virtual Core::Ref<Core::Exception> initialize(Metaspace* metaspace, Gmp* gmp,
                                                  Core::Dispatcher* dispatcher, Core::Map* config);
    // The same on a remote client: the space gets the given actor and the
    // member descriptor the proxy handed the client.
    using Space::initRemote;
    virtual Core::Ref<Core::Exception> initRemote(Metaspace* metaspace, SpaceActor* actor,
                                                  MemberDescriptor* descriptor, Core::Map* config);
    // The kind's full definition, made anew on each call.
    virtual Core::Ref<FullSpaceDef> createDefinition() const;
    virtual Settings getSettings() const = 0;
    // The key fields of the kind's records (text fields), in key order.
    virtual std::vector<const char*> getKeyFields() const { return {"key"}; }

    // A definition of the settings whose schema is the key fields (text)
    // and one optional "value" field.
    static Core::Ref<FullSpaceDef> buildDefinition(const Settings& settings,
                                                   std::vector<const char*> keyFields);
    // One field of a record schema.
    struct RecordField {
        const char* name;
        Core::FieldDef::Type type;
        bool nullable;
    };
    // The space's own definition over a record schema of fields, keyed by
    // keyField with a tree index.
    Core::Ref<FullSpaceDef> recordDefinition(const std::vector<RecordField>& fields,
                                             const char* keyField) const;
    // A definition of the space's settings over the record schema tuple,
    // its key the given fields with an index of the given type.
    static Core::Ref<FullSpaceDef> keyedDefinition(SpaceDef* space, Core::TupleDef* tuple,
                                                   const std::vector<const char*>& keyFields,
                                                   Core::IndexDef::IndexType keyType);

    // ---- The listener on the space's own records ----
    // Kinds that follow their records make their listener at initialisation;
    // start starts it before the space, stop and reset stop it first.
    Core::Ref<Core::Exception> start() override;
    Core::Ref<Core::Exception> stop() override;
    Core::Ref<Core::Exception> reset() override;
    // The listener made at initialisation; null for kinds without one.
    SystemSpaceListener* getListener() const { return m_listener.get(); }
    // The manager the listener tells of changes (uncounted).
    void setListenerManager(SpaceManager* manager);

    // ---- Where the records are kept ----
    // Once the member has joined the space its records travel in the space
    // itself and the listener hears them from the space; until then (and
    // in a process that never joins it) they are kept in this process.
    bool isShared() const { return m_shared.load(); }
    void setShared(bool shared) { m_shared.store(shared); }

protected:
    // The kind's listener; none by default.
    virtual Core::Ref<SystemSpaceListener> createListener() { return nullptr; }
    // Tells the listener of a stored (with the replaced one) or removed record.
    void notifyPut(Core::Object* record, Core::Object* replaced) const;
    void notifyTake(Core::Object* record) const;

private:
    // How long a stop waits for the space to let go of the listener.
    static constexpr int32_t DETACH_WAIT_MS = 5000;
    void stopListener();

    Core::Ref<SystemSpaceListener> m_listener;
    // The listener as the space's listener bookkeeping holds it: every copy.
    Core::Ref<Listener> m_spaceListener;
    std::atomic<bool> m_shared{false};
};

#pragma once

#include "core/collection/Map.h"
#include "core/collection/StringList.h"
#include "core/collection/TreeMap.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/system/ProcessInfo.h"

class Metaspace;
namespace Core {
class CredentialProvider;
}

// The process registry of connected metaspaces, by name, and the one place
// where a metaspace is built. One exists per process; the process context
// creates it first thing and keeps it for good. The registry never stops,
// leaves or destroys a metaspace: removing one only drops its reference.
//
//   Core::Ref<Metaspace> ms;
//   XQ_RETURN_IF_ERROR(registry->createMetaspace(ms, config.get(), nullptr));
//   Core::Ref<Core::Exception> err = ms->join();
//   if (err) { ms->leave(); registry->removeMetaspace(ms->getName()); }
class MetaspaceManager : public Core::Object {
public:
    // An empty registry.
    MetaspaceManager();
    ~MetaspaceManager() override;

    // Null when the name is not registered.
    Core::Ref<Metaspace> getMetaspace(const Core::StringValue& name) const;
    // Forgets the name; an unknown name changes nothing. Does not leave.
    void removeMetaspace(const Core::StringValue& name);
    // The registered names in order.
    Core::Ref<Core::StringList> getMetaspaceNames() const;
    // Whether the process may administer the named metaspace (every one for
    // the empty name); the first refusal of a metaspace's access-list
    // verifier is returned.
    Core::Ref<Core::Exception> checkAdminAccess(const Core::StringValue& name);

    // Builds, initialises and registers a member metaspace from config (see
    // "metaspace.name", the log keys, "gmp.transport" and the transport
    // keys); it is not joined. config is changed in place: "transport_name"
    // and, when the discovery transport cannot be had, the four discovery
    // keys set to "tcp". On failure nothing is registered and whatever was
    // started is stopped again.
    Core::Ref<Core::Exception> createMetaspace(Core::Ref<Metaspace>& metaspace, Core::Map* config,
                                               Core::CredentialProvider* provider);

    // The performance monitor's sample callback; context is the registry the
    // monitor was given. Hands the sample to every connected metaspace that
    // has a statistics space. A null context, or one that is not a registry,
    // publishes nothing.
    static Core::Ref<Core::Exception> processPerfData(Core::ProcessInfo* info,
                                                      Core::Object* context);

    // The administration right asked of an access-list verifier.
    static const int ADMIN_ACCESS = 0x2000;

private:
    // Serialises every operation of the registry; recursive, because
    // creation and walks look metaspaces up while holding it.
    Core::Ref<Core::Mutex> m_lock;
    Core::Ref<Core::TreeMap> m_metaspaces;
};

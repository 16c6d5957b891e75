#pragma once

#include "core/collection/HashMap.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/transport/base/Transport.h"

namespace Core {

class Map;

// The C entry point every discovery plug-in exports under the name
// "createTransport". err is null on entry; on success the plug-in leaves it
// null and stores in out a transport of its own (service multicast),
// initialised from configuration but not started. The configuration is
// borrowed.
extern "C" {
typedef void (*CreateTransportFunction)(Ref<Exception>& err, Ref<Transport>& out,
                                        Map* configuration);
}

// The process-wide maker of transports: the TCP transport for unicast, and
// for discovery a transport from the plug-in library "libxq-<name>.so" named
// by "transport.discovery". A library whose entry point was found stays
// loaded for the life of the process.
class TransportFactory : public Object {
public:
    // The configuration key naming the discovery plug-in.
    static const char* const DISCOVERY_KEY;  // "transport.discovery"
    static const char* const ENTRY_POINT;    // "createTransport"

    static TransportFactory* instance();

    // A new TCP transport, initialised and given the type registry, not
    // started. When initialize fails, its error is returned and the transport
    // stays in out.
    Ref<Exception> createUcTransport(Ref<Transport>& out, Map* configuration);
    // A new discovery transport from the plug-in, given the type registry,
    // not started. Fails with "invalid_arg" for a discovery name that is not
    // made of letters, digits, '_' and '-' (so configuration can never name a
    // path), "library_load_failure" when the library cannot be opened,
    // "get_process_address_failure" when it lacks the entry point (it is then
    // unloaded), or the plug-in's own error.
    Ref<Exception> createMcTransport(Ref<Transport>& out, Map* configuration);

    // Whether name may become part of a library file name: letters, digits,
    // '_' and '-' only (the empty name included).
    static bool isValidPluginName(const StringValue& name);

    TransportFactory();
    ~TransportFactory() override;

private:
    // Loads (or finds in the cache) the library and its entry point; under
    // m_lock.
    Ref<Exception> findEntryPoint(const StringValue& libraryName, CreateTransportFunction& entry);

    // Library base name -> loaded SharedLib whose entry point was found.
    Ref<HashMap> m_libraries;
    static Mutex& m_lock;
    static TransportFactory* m_instance;
};

}  // namespace Core

#include "core/services/transport/TransportFactory.h"

#include "core/collection/Map.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/SharedLib.h"
#include "core/system/Log.h"

#include "core/services/transport/tcp/TcpTransport.h"

namespace Core {

const char* const TransportFactory::DISCOVERY_KEY = "transport.discovery";
const char* const TransportFactory::ENTRY_POINT = "createTransport";

// Made when the library loads and never destroyed, so instance() may run from
// any unit's start-up or after others have been torn down.
Mutex& TransportFactory::m_lock = *new Mutex();
TransportFactory* TransportFactory::m_instance = nullptr;

namespace {

const StringValue COMMON_MODULE("common");
const StringValue LIBRARY_PREFIX("xq-");

// The registry is process-wide and reached through static functions; this is
// the object handed to transports as "the" registry.
Factory* processFactory() {
    static Factory registry;
    return &registry;
}

}  // namespace

TransportFactory::TransportFactory() : m_libraries(new HashMap()) {}

TransportFactory::~TransportFactory() = default;

TransportFactory* TransportFactory::instance() {
    LockGuard guard(m_lock);
    if (!m_instance) m_instance = new TransportFactory();
    return m_instance;
}

bool TransportFactory::isValidPluginName(const StringValue& name) {
    // The empty name stands: "libxq-.so" is a fixed file name, and an absent
    // key then fails to load like any missing plug-in.
    // Every byte counts: an embedded NUL would cut the file name short.
    const std::string text = name.str();
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

Ref<Exception> TransportFactory::createUcTransport(Ref<Transport>& out, Map* configuration) {
    out = new TcpTransport();
    XQ_RETURN_IF_ERROR(out->initialize(configuration));
    out->setFactory(processFactory());
    return nullptr;
}

Ref<Exception> TransportFactory::findEntryPoint(const StringValue& libraryName,
                                                CreateTransportFunction& entry) {
    LockGuard guard(m_lock);
    Value key = Value::fromString(libraryName);
    Ref<SharedLib> library;
    if (const Value* cached = m_libraries->getValue(key))
        library = Ref<SharedLib>::share(dynamic_cast<SharedLib*>(cached->getObject()));
    if (!library) {
        library = new SharedLib(libraryName);
        XQ_RETURN_IF_ERROR(library->loadLibrary());
    }

    void* address = nullptr;
    Ref<Exception> err = library->getFunctionAddress(address, StringValue(ENTRY_POINT));
    if (err) {
        // Not a plug-in: it must not stay loaded.
        Ref<Exception> unloadErr = library->unloadLibrary();
        if (unloadErr)
            XQ_LOG_CODE(COMMON_MODULE, LogDefs::ERROR, CoreErrors::UNHANDLED_EXCEPTION,
                        "\n" << unloadErr->toString());
        return XQ_TRACE(err);
    }
    m_libraries->insert(key, Value(library));
    entry = reinterpret_cast<CreateTransportFunction>(address);
    return nullptr;
}

Ref<Exception> TransportFactory::createMcTransport(Ref<Transport>& out, Map* configuration) {
    StringValue name;
    if (configuration) {
        if (const Value* v = configuration->getValue(Value(DISCOVERY_KEY))) v->asString(name, true);
    }
    // The name becomes part of a file name given to the loader; anything but
    // a plain word could make configuration load an arbitrary path.
    if (!isValidPluginName(name))
        return XQ_ERROR(CoreErrors::INVALID_ARG,
                        StringValue("invalid discovery transport name=") + name);

    CreateTransportFunction entry = nullptr;
    XQ_RETURN_IF_ERROR(findEntryPoint(LIBRARY_PREFIX + name, entry));

    // The plug-in runs without the factory's lock held.
    Ref<Exception> err;
    entry(err, out, configuration);
    if (err) return XQ_TRACE(err);
    if (!out)
        return XQ_ERROR(CoreErrors::NULL_OBJECT,
                        StringValue("discovery transport ") + name + StringValue(" made no transport"));
    out->setFactory(processFactory());
    return nullptr;
}

}  // namespace Core

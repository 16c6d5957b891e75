#include "common/remote/ProxyActor.h"

#include "common/metaspace/Metaspace.h"
#include "core/concurrency/Lock.h"
#include "core/system/Log.h"

ProxyActor::ProxyActor() : m_manager(nullptr), m_lock(new Core::Mutex()) {}

ProxyActor::~ProxyActor() { stop(); }

Core::Ref<Core::Exception> ProxyActor::initialize(Metaspace* metaspace, RemoteClientManager* manager,
                                                  Core::Dispatcher* dispatcher) {
    const Core::StringValue name =
        (metaspace ? metaspace->getName() : Core::StringValue()) + Core::StringValue(".$proxy");
    setModuleName(name);
    setThreadName(name);
    m_manager = manager;
    attach(dispatcher);
    return nullptr;
}

void ProxyActor::attach(Core::Dispatcher* dispatcher) {
    if (!dispatcher) return;
    dispatcher->attachReceiver(Core::Value::fromString(getModuleName()), this, getDefaultPriority());
    dispatcher->attachReceiver(Core::Value(""), this, getDefaultPriority());
    Core::LockGuard guard(m_lock.get());
    m_dispatchers.push_back(Core::Ref<Core::Dispatcher>::share(dispatcher));
}

void ProxyActor::detachAll() {
    std::vector<Core::Ref<Core::Dispatcher> > dispatchers;
    {
        Core::LockGuard guard(m_lock.get());
        dispatchers.swap(m_dispatchers);
    }
    for (const auto& d : dispatchers) {
        d->detachReceiver(Core::Value::fromString(getModuleName()), this);
        d->detachReceiver(Core::Value(""), this);
    }
}

Core::Ref<Core::Exception> ProxyActor::stop() {
    detachAll();
    return Core::Actor::stop();
}

void ProxyActor::processObject(Core::Object* object) {
    XQ_LOG(getModuleName(), Core::LogDefs::FINE,
           "remote clients are not served yet, dropped " << (object ? object->getCommonType().getName() : "null"));
}

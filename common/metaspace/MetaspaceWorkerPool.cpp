#include "common/metaspace/MetaspaceWorkerPool.h"

#include "common/metaspace/Metaspace.h"
#include "core/system/SysLogger.h"
#include "core/system/System.h"

const Core::Type MetaspaceWorkerPool::TYPE("MetaspaceWorkerPool");
const Core::TClass<MetaspaceWorkerPool> MetaspaceWorkerPool::CLASS(MetaspaceWorkerPool::TYPE);

MetaspaceWorkerPool::MetaspaceWorkerPool() = default;

MetaspaceWorkerPool::~MetaspaceWorkerPool() {
    m_dispatcher = nullptr;
    m_metaspace = nullptr;
}

Core::Ref<Core::Exception> MetaspaceWorkerPool::initialize(Metaspace* metaspace,
                                                           Core::Dispatcher* dispatcher) {
    const Core::StringValue name =
        (metaspace ? metaspace->getName() : Core::StringValue()) + Core::StringValue(".workerpool");
    if (Core::SysLogger* logger = Core::System::instance()->getSysLogger()) logger->addModule(name);
    setModuleName(name);
    m_metaspace = metaspace;
    m_dispatcher = Core::Ref<Core::Dispatcher>::share(dispatcher);
    if (m_dispatcher) m_dispatcher->attachReceiver(Core::Value::fromString(name), this, 0);
    return nullptr;
}

void MetaspaceWorkerPool::stop() {
    if (m_dispatcher) m_dispatcher->detachReceiver(Core::Value::fromString(getModuleName()), this);
    Core::WorkerPool::stop();
    m_metaspace = nullptr;
}

Core::Ref<Core::StringList> MetaspaceWorkerPool::getWorkerNames() const {
    Core::Ref<Core::StringList> names(new Core::StringList());
    for (auto it = m_workers.begin(); it != m_workers.end(); ++it)
        names->push_back((*it)->getModuleName());
    return names;
}

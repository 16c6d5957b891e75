#pragma once

#include "core/collection/StringList.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/model/WorkerPool.h"
#include "core/services/transport/base/Dispatcher.h"

class Metaspace;

// The worker pool of a metaspace: one shared queue served by the invocation
// workers that the join adds. Attached to the metaspace's dispatcher under
// its name (the metaspace's name followed by ".workerpool"). The metaspace
// owns the pool and stops it before it goes, so the pool does not hold it.
class MetaspaceWorkerPool : public Core::WorkerPool {
public:
    MetaspaceWorkerPool();
    ~MetaspaceWorkerPool() override;

    const Core::Type& getCommonType() const override { return TYPE; }

    // Names the pool and attaches it; always null.
    Core::Ref<Core::Exception> initialize(Metaspace* metaspace, Core::Dispatcher* dispatcher);
    // Detaches the pool, stops its workers and releases the metaspace.
    void stop() override;

    Metaspace* getMetaspace() const { return m_metaspace; }
    // The names of the workers, in the order they were added.
    Core::Ref<Core::StringList> getWorkerNames() const;

    static const Core::Type TYPE;
    static const Core::TClass<MetaspaceWorkerPool> CLASS;

private:
    Metaspace* m_metaspace = nullptr;
    Core::Ref<Core::Dispatcher> m_dispatcher;
};

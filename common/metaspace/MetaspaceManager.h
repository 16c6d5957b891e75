#pragma once

#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/system/ProcessInfo.h"

// The process registry of connected metaspaces. One exists per process; the
// process context creates it first thing and keeps it for good. Until
// metaspaces can be created it is empty, so every walk over it is one over
// nothing.
class MetaspaceManager : public Core::Object {
public:
    // An empty registry.
    MetaspaceManager();
    ~MetaspaceManager() override;

    // The performance monitor's sample callback; context is the registry the
    // monitor was given. Hands the sample to every connected metaspace. A
    // null context, or one that is not a registry, publishes nothing.
    static Core::Ref<Core::Exception> processPerfData(Core::ProcessInfo* info,
                                                      Core::Object* context);

private:
    // Serialises every operation of the registry; recursive, because walks
    // look metaspaces up while holding it.
    Core::Ref<Core::Mutex> m_lock;
};

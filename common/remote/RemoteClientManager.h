#pragma once

#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"

#include "core/lang/Object.h"

// The remote clients that this member serves as a proxy. Clients are not
// served yet, so the record stays empty.
class Metaspace;

class RemoteClientManager : public Core::Object {
public:
    RemoteClientManager() = default;
    ~RemoteClientManager() override = default;
    // Records the metaspace's name; clients are not served yet.
    Core::Ref<Core::Exception> initialize(Metaspace* metaspace);
    const Core::StringValue& getMetaspaceName() const { return m_metaspaceName; }
    bool isInitialized() const { return m_initialized; }

private:
    Core::StringValue m_metaspaceName;
    bool m_initialized = false;
};

#pragma once

#include "core/services/transport/base/Connection.h"

namespace Core {

// A multicast (discovery) connection; the discovery plug-ins implement it.
class McConnection : public Connection {
public:
    McConnection(Transport* transport, DataFormat format, ObjectHandler* handler,
                 int32_t priority);
    ~McConnection() override;
};

}  // namespace Core

#pragma once

#include "core/collection/Tuple.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/model/ObjectHandler.h"

// The metaspace's global-counter space, which hands out site-replication
// log numbers and keeps a backup of its counters. Only what a space's
// request processor calls is here yet.
class GlobalSpace : public Core::Object {
public:
    ~GlobalSpace() override;

    // Asks for the next log number; the answer goes to handler with
    // cookie. Refused with "site_not_routed" until the counters are set up.
    virtual Core::Ref<Core::Exception> nextLogNumAsync(Core::ObjectHandler* handler, Core::Object* cookie);
    // Keeps a copy of a counter tuple applied to the space: every 1000th
    // value is put into the backup space. Without one nothing is kept.
    virtual Core::Ref<Core::Exception> backupPut(Core::Tuple* tuple);
};

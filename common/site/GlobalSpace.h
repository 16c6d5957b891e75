#pragma once

#include "common/space/system/SystemSpace.h"
#include <cstdint>

#include "core/collection/Tuple.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/model/ObjectHandler.h"

// The metaspace's global-counter space, which hands out site-replication
// log numbers and keeps a backup of its counters. Only what a space's
// request processor calls is here yet.
class AsyncResponse;

class GlobalSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"name"}; }
    // With no backup this is the backup space "$backup_globals"; with one
    // it is "$globals" and holds the backup.
    explicit GlobalSpace(Space* backup = nullptr);
    ~GlobalSpace() override;
    Space* getBackup() const { return m_backup.get(); }

    // Asks for the next log number; the answer goes to handler with
    // cookie. Refused with "site_not_routed" until the counters are set up.
    virtual Core::Ref<Core::Exception> nextLogNumAsync(Core::ObjectHandler* handler, Core::Object* cookie);
    // Keeps a copy of a counter tuple applied to the space: every 1000th
    // value is put into the backup space. Without one nothing is kept.
    virtual Core::Ref<Core::Exception> backupPut(Core::Tuple* tuple);
    // The log number answered to nextLogNumAsync: an acknowledgement
    // carrying a map whose "log_num" holds it. A refusal that carries an
    // error takes the next number directly; one without an error, or an
    // acknowledgement without a number, is "bad_object".
    virtual Core::Ref<Core::Exception> extractLogNum(int64_t& logNum, AsyncResponse* response);
    // The next number, taken here; refused like nextLogNumAsync until the
    // counters are set up.
    virtual Core::Ref<Core::Exception> nextLogNum(int64_t& logNum);

private:
    Core::Ref<Space> m_backup;
};

#pragma once

#include <cstdint>

#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

class Entry;

// A put or take update as the entry store buffers it for the persister: the
// new entry (puts), the old entry the persister must replace or delete, the
// persist state and the entry id. The space update messages implement it.
class StoreUpdate : public Core::Object {
public:
    enum Kind : int32_t { PUT = 0, TAKE = 1, OTHER = 2 };
    enum PersistState : int32_t { PERSIST = 0, PERSISTING = 1, PERSISTED = 2 };

    virtual Kind getKind() const = 0;
    virtual Entry* getNewEntry() const = 0;
    virtual Entry* getOldEntry() const = 0;
    virtual void setOldEntry(Entry* entry) = 0;
    virtual int32_t getPersistState() const = 0;
    virtual void setPersistState(int32_t state) = 0;
    // The new entry's id for a put, the old entry's for a take.
    virtual Core::ResourceId* getEntryId() const = 0;
};

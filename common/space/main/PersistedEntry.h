#pragma once

#include <cstdint>

#include "core/collection/Tuple.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// One entry's record in a data-store file of the shared-nothing persister:
// the tuple, its time to live, its id when it has one and the time of the
// write. Lives only inside one write or one read of a file.
class PersistedEntry : public Core::Object {
public:
    PersistedEntry();
    ~PersistedEntry() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Object "PersistedEntry": tuple, ttl, the id only when there is one
    // (nothing at all in its place otherwise), entry time.
    void serialize(Core::Encoder& encoder) const override;
    // 0, or -1 for another name, a missing tuple, a wrong tag, or an object
    // after the ttl that is not a resource id.
    int32_t deserialize(Core::Decoder& decoder) override;

    Core::Tuple* getValueTuple() const { return m_valueTuple.get(); }
    void setValueTuple(Core::Tuple* tuple) { m_valueTuple = Core::Ref<Core::Tuple>::share(tuple); }
    int64_t getTtl() const { return m_ttl; }
    void setTtl(int64_t ttl) { m_ttl = ttl; }
    Core::ResourceId* getEntryId() const { return m_entryId.get(); }
    void setEntryId(Core::ResourceId* id) { m_entryId = Core::Ref<Core::ResourceId>::share(id); }
    int64_t getEntryTime() const { return m_entryTime; }
    void setEntryTime(int64_t time) { m_entryTime = time; }

    static const Core::Type TYPE;
    static const Core::TClass<PersistedEntry> CLASS;

private:
    Core::Ref<Core::Tuple> m_valueTuple;
    int64_t m_ttl;  // milliseconds at the time of the write; -1 never expires
    Core::Ref<Core::ResourceId> m_entryId;
    int64_t m_entryTime;
};

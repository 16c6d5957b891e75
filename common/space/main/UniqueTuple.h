#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/Tuple.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// A row as result sets and cursors remember it: the tuple and the id of the
// stored entry it came from, with the entry's time to live, whether the tuple
// holds only the key fields, and the entry's copy number. Two rows are the
// same row when they came from the same entry.
class UniqueTuple : public Core::Object {
public:
    // No tuple, no id, copy number -1.
    UniqueTuple();
    // Shares tuple and entry id.
    UniqueTuple(Core::Tuple* tuple, Core::ResourceId* entryId, int64_t ttl, bool isKeyTuple,
                int32_t instanceNum);
    ~UniqueTuple() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // By entry id; 0 for the same entry. A row without an id sorts first.
    int64_t compare(const Core::Object* other) const override;
    // The tuple's hash.
    uint64_t hash(uint64_t seed) const override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    Core::Tuple* getTuple() const { return m_tuple.get(); }
    void setTuple(Core::Tuple* tuple) { m_tuple = Core::Ref<Core::Tuple>::share(tuple); }
    Core::ResourceId* getEntryId() const { return m_entryId.get(); }
    void setEntryId(Core::ResourceId* id) { m_entryId = Core::Ref<Core::ResourceId>::share(id); }
    int64_t getTtl() const { return m_ttl; }
    void setTtl(int64_t ttl) { m_ttl = ttl; }
    bool isKeyTuple() const { return m_isKeyTuple; }
    void setKeyTuple(bool isKeyTuple) { m_isKeyTuple = isKeyTuple; }
    int32_t getInstanceNum() const { return m_instanceNum; }
    void setInstanceNum(int32_t num) { m_instanceNum = num; }

    static const Core::Type TYPE;

private:
    Core::Ref<Core::ResourceId> m_entryId;
    Core::Ref<Core::Tuple> m_tuple;
    bool m_isKeyTuple;
    int64_t m_ttl;
    int32_t m_instanceNum;
};

#pragma once

#include <cstdint>

#include "common/space/main/operation/Op.h"
#include "core/collection/Map.h"
#include "core/collection/Tuple.h"

// An applied put in tuple form: maps from field name to value, readable
// without the tuple definition.
class PutOp : public Op {
public:
    PutOp();
    // newTuple is required; oldTuple may be null.
    PutOp(const Core::StringValue& spaceName, Core::Tuple* newTuple, Core::Tuple* oldTuple, int64_t ttl);
    ~PutOp() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the space name, the new map, the old map or absent, the TTL.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    Core::Map* getNewTuple() const { return m_newTuple.get(); }
    Core::Map* getOldTuple() const { return m_oldTuple.get(); }
    int64_t getEntryTtl() const { return m_entryTtl; }
    // Set by the persistence framework; never sent.
    int64_t getEntryTime() const { return m_entryTime; }
    void setEntryTime(int64_t time) { m_entryTime = time; }

    static const Core::Type TYPE;
    static const Core::TClass<PutOp> CLASS;

private:
    Core::Ref<Core::Map> m_newTuple;
    Core::Ref<Core::Map> m_oldTuple;
    int64_t m_entryTtl;
    int64_t m_entryTime;

};

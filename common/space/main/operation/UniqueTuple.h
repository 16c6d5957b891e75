#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Object.h"
#include "core/services/basic/ResourceId.h"

// A result tuple with the identity of the entry it came from, so that pages
// from several seeders can be told apart, merged and sorted. Its identity is
// the entry id.
class UniqueTuple : public Core::Object {
public:
    UniqueTuple();
    UniqueTuple(Core::Tuple* tuple, Core::ResourceId* id, int64_t ttl, bool isKeyTuple, uint32_t instanceNum);
    ~UniqueTuple() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // By entry id against another unique tuple.
    int64_t compare(const Core::Object* other) const override;
    // Header, the id, the tuple or absent, the key-tuple flag, the TTL, the
    // instance number, end.
    void serialize(Core::Encoder& encoder) const override;
    // The header's name is not checked: lists make their elements themselves.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    // The tuple's hash; 0 without a tuple.
    uint64_t hash(uint64_t seed) const override;

    // Gives def to the tuple when it has none.
    void setTupleDef(Core::TupleDef* def);

    Core::Tuple* getTuple() const { return m_tuple.get(); }
    Core::ResourceId* getId() const { return m_id.get(); }
    int64_t getTtl() const { return m_ttl; }
    bool isKeyTuple() const { return m_isKeyTuple; }
    uint32_t getInstanceNum() const { return m_instanceNum; }

    static const Core::Type TYPE;
    static const Core::TClass<UniqueTuple> CLASS;

private:
    Core::Ref<Core::Tuple> m_tuple;
    Core::Ref<Core::ResourceId> m_id;
    int64_t m_ttl;
    bool m_isKeyTuple;
    uint32_t m_instanceNum;
};

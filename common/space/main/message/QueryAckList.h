#pragma once

#include "common/space/main/message/QueryAck.h"
#include "core/collection/TVector.h"
#include "core/lang/Object.h"

// The seeders' query answers, in order of arrival.
class QueryAckList : public Core::Object {
public:
    QueryAckList();
    ~QueryAckList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header "QueryAckList", one "QueryAck" block each, end.
    void serialize(Core::Encoder& encoder) const override;
    // Appends the answers read up to the end item; a failing one fails the
    // list.
    int32_t deserialize(Core::Decoder& decoder) override;

    void add(QueryAck* ack) { m_acks.push_back(Core::Ref<QueryAck>::share(ack)); }
    uint64_t size() const { return m_acks.size(); }
    QueryAck* get(uint64_t i) const { return m_acks[i].get(); }

    static const Core::Type TYPE;
    static const Core::TClass<QueryAckList> CLASS;

private:
    Core::TVector<Core::Ref<QueryAck>> m_acks;
};

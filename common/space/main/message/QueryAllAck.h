#pragma once

#include <iosfwd>

#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/message/SpaceAck.h"

// The answer to a query of a whole space: the seeders' batches, and whether
// the space was in a transition in which they may miss entries.
class QueryAllAck : public SpaceAck {
public:
    QueryAllAck();
    QueryAllAck(const SpaceReq* request, bool mayBePartial);
    ~QueryAllAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // "<QueryAllAck>" and "</QueryAllAck>".
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    // The key tuple, then every batch in order.
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    QueryAckList* getAcks() const { return m_acks.get(); }
    bool isMayBePartial() const { return m_mayBePartial; }

    static const Core::Type TYPE;
    static const Core::TClass<QueryAllAck> CLASS;

private:
    Core::Ref<QueryAckList> m_acks;
    bool m_mayBePartial;

    static const MessageItem<QueryAllAck> ITEMS[];
};

#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/message/QueryReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "common/space/query/main/result/ResultSet.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"

// One batch of one member's query result.
class QueryAck : public SpaceAck {
public:
    // A batch's bounds: its estimated size (100 bytes, and per tuple its
    // image size plus 100) stays a 32-bit signed count, and it holds at most
    // this many tuples.
    static constexpr int64_t MAX_BATCH_SIZE = 2147483647;
    static constexpr uint64_t MAX_BATCH_TUPLES = 100001;

    QueryAck();
    // The next batch of results from its position (all the rest with all
    // set); flagged last when the position reaches the end, so an empty
    // result gives one empty batch flagged last.
    QueryAck(const QueryReq* request, ResultSet* results, const Core::MemberId& memberId, bool all);
    ~QueryAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // "<QueryAck>" and "</QueryAck>".
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    // Moves the next batch from results into batch under the given bounds.
    static void takeBatch(ResultSet& results, UniqueTupleList& batch, bool all,
                          int64_t maxSize = MAX_BATCH_SIZE, uint64_t maxTuples = MAX_BATCH_TUPLES);

    UniqueTupleList* getTuples() const { return m_tuples.get(); }
    const Core::MemberId& getMemberId() const { return m_memberId; }
    bool isLast() const { return m_isLast; }
    void setLast(bool v) { m_isLast = v; }
    bool isPartial() const { return m_isPartial; }

    static const Core::Type TYPE;
    static const Core::TClass<QueryAck> CLASS;

private:
    Core::Ref<UniqueTupleList> m_tuples;
    Core::StringValue m_text;  // always sent empty, never read
    Core::MemberId m_memberId;
    bool m_isLast;
    bool m_isPartial;

    static const MessageItem<QueryAck> ITEMS[];
};

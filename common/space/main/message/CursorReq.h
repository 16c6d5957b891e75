#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/operation/UniqueTuple.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/main/result/CursorNodeState.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"

// Asks one seeder for the page of a sorted cursor that follows the last
// tuple it delivered.
class CursorReq : public SpaceReq {
public:
    // Every member defined: no last tuple, page size 0, version id -1.
    CursorReq();
    // The page after state's last tuple on state's seeder; no key tuple,
    // digest 0.
    CursorReq(Core::ResourceId* requestId, Core::ResourceId* parentRequestId, const CursorNodeState* state,
              SpaceFilter* filter, Core::ResourceId* transactionId, int64_t prefetch);
    ~CursorReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    // A filter read back gets the text that travelled beside it.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    // The last tuple only; the request's own tuple is not touched.
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;

    UniqueTuple* getLastTuple() const { return m_lastTuple.get(); }
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    const Core::MemberId& getMemberId() const { return m_memberId; }
    const Core::StringValue& getFilter() const { return m_filter; }
    SpaceFilter* getSpaceFilter() const { return m_spaceFilter.get(); }
    Core::ResourceId* getParentRequestId() const { return m_parentRequestId.get(); }
    int64_t getPrefetch() const { return m_prefetch; }
    int32_t getVersionId() const { return m_versionId; }

    static const Core::Type TYPE;
    static const Core::TClass<CursorReq> CLASS;

private:
    Core::Ref<UniqueTuple> m_lastTuple;
    Core::Ref<Core::ResourceId> m_transactionId;
    Core::MemberId m_memberId;
    Core::StringValue m_filter;
    Core::Ref<SpaceFilter> m_spaceFilter;
    Core::Ref<Core::ResourceId> m_parentRequestId;
    int64_t m_prefetch;
    int32_t m_versionId;  // -1: none

    static const MessageItem<CursorReq> ITEMS[];
};

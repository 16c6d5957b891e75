#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/message/SpaceReq.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/main/result/CursorNodeStateMap.h"
#include "core/lang/StringValue.h"

// Asks every seeder at once for the next page of a sorted cursor, carrying
// the cursor's position on each.
class CursorAllReq : public SpaceReq {
public:
    // Every member defined: an empty map of positions, page size 0.
    CursorAllReq();
    // No key tuple, digest 0, entry scope 0 (every seeder).
    CursorAllReq(Core::ResourceId* requestId, CursorNodeStateMap* lastTuples, SpaceFilter* filter,
                 Core::ResourceId* transactionId, int64_t prefetch);
    ~CursorAllReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    // A filter read back gets the text that travelled beside it.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    // Every position's last tuple; the request's own tuple is not touched.
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;

    CursorNodeStateMap* getLastTuples() const { return m_lastTuples.get(); }
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    const Core::StringValue& getFilter() const { return m_filter; }
    SpaceFilter* getSpaceFilter() const { return m_spaceFilter.get(); }
    int64_t getPrefetch() const { return m_prefetch; }
    int32_t getEntryScope() const { return m_entryScope; }
    void setEntryScope(int32_t scope) { m_entryScope = scope; }

    static const Core::Type TYPE;
    static const Core::TClass<CursorAllReq> CLASS;

private:
    Core::Ref<CursorNodeStateMap> m_lastTuples;
    Core::Ref<Core::ResourceId> m_transactionId;
    Core::StringValue m_filter;
    Core::Ref<SpaceFilter> m_spaceFilter;
    int64_t m_prefetch;
    int32_t m_entryScope;

    static const MessageItem<CursorAllReq> ITEMS[];
};

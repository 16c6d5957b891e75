#pragma once

#include "common/space/main/message/ClearAllReq.h"
#include "common/space/main/message/SpaceReq.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/lang/StringValue.h"

// Clears the entries matching a filter on one seeder, which answers slice by
// slice with ClearAcks, the last one marked.
class ClearReq : public SpaceReq {
public:
    ClearReq();
    // The clear for one seeder of parent, in view viewNum: a request id of
    // its own, parent's filter, and parent's request id as the parent id
    // that the seeder's scans record.
    ClearReq(Core::ResourceId* requestId, const ClearAllReq* parent, uint32_t viewNum);
    ~ClearReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    // A filter read back gets the text that travelled beside it; a filter of
    // another class reads as none, and the seeder compiles the text.
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    const Core::StringValue& getFilter() const { return m_filter; }
    SpaceFilter* getSpaceFilter() const { return m_spaceFilter.get(); }
    void setSpaceFilter(SpaceFilter* filter) { m_spaceFilter = Core::Ref<SpaceFilter>::share(filter); }
    Core::ResourceId* getParentRequestId() const { return m_parentRequestId.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<ClearReq> CLASS;

private:
    Core::StringValue m_filter;
    Core::Ref<SpaceFilter> m_spaceFilter;
    Core::Ref<Core::ResourceId> m_parentRequestId;

    static const MessageItem<ClearReq> ITEMS[];
};

#pragma once

#include "common/space/main/message/SpaceReq.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/lang/StringValue.h"

// Clears a space by a filter: the member that runs it sends one ClearReq to
// each seeder and answers with the count of each, by member id text.
class ClearAllReq : public SpaceReq {
public:
    ClearAllReq();
    // filter compiled from text; no key tuple, digest 0.
    ClearAllReq(Core::ResourceId* requestId, SpaceFilter* filter);
    ~ClearAllReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    // A filter read back gets the text that travelled beside it.
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    const Core::StringValue& getFilter() const { return m_filter; }
    SpaceFilter* getSpaceFilter() const { return m_spaceFilter.get(); }
    void setSpaceFilter(SpaceFilter* filter) { m_spaceFilter = Core::Ref<SpaceFilter>::share(filter); }

    static const Core::Type TYPE;
    static const Core::TClass<ClearAllReq> CLASS;

private:
    Core::StringValue m_filter;
    Core::Ref<SpaceFilter> m_spaceFilter;

    static const MessageItem<ClearAllReq> ITEMS[];
};

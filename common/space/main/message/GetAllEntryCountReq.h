#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceReq.h"
#include "core/lang/StringValue.h"

// Counts, per seeder, the entries of a space that match a filter and are of
// one copy number; answered with a map from member id text to count.
class GetAllEntryCountReq : public SpaceReq {
public:
    GetAllEntryCountReq();
    ~GetAllEntryCountReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    int32_t getEntryInstanceNum() const { return m_entryInstanceNum; }
    void setEntryInstanceNum(int32_t num) { m_entryInstanceNum = num; }
    const Core::StringValue& getFilter() const { return m_filter; }
    void setFilter(const Core::StringValue& filter) { m_filter = filter; }

    static const Core::Type TYPE;
    static const Core::TClass<GetAllEntryCountReq> CLASS;

private:
    int32_t m_entryInstanceNum;  // -1: every copy
    Core::StringValue m_filter;

    static const MessageItem<GetAllEntryCountReq> ITEMS[];
};

#pragma once

#include <cstdint>

#include "common/space/main/message/SpaceReq.h"
#include "core/lang/StringValue.h"

// Lists a member's entries that match a filter and are of one copy number
// into a container (a collection, or a map whose keys they become); the
// answer is an ObjectAck carrying the filled container.
class GetEntriesReq : public SpaceReq {
public:
    GetEntriesReq();
    GetEntriesReq(Core::ResourceId* requestId, Core::Object* container, const Core::StringValue& filter,
                  uint32_t entryInstanceNum);
    ~GetEntriesReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    Core::Object* getContainer() const { return m_container.get(); }
    const Core::StringValue& getFilter() const { return m_filter; }
    uint32_t getEntryInstanceNum() const { return m_entryInstanceNum; }

    static const Core::Type TYPE;
    static const Core::TClass<GetEntriesReq> CLASS;

private:
    Core::Ref<Core::Object> m_container;
    Core::StringValue m_filter;
    uint32_t m_entryInstanceNum;  // 4294967295: every copy

    static const MessageItem<GetEntriesReq> ITEMS[];
};

#pragma once

#include <cstdint>

#include "common/space/main/message/CursorReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "core/services/basic/MemberId.h"

// One page of a sorted cursor from one seeder, with the seeder's view
// number and the version of its ordered index.
class CursorAck : public SpaceAck {
public:
    // Every member defined: an empty page, view number and version id -1.
    CursorAck();
    CursorAck(const CursorReq* request, UniqueTupleList* tuples, uint32_t seederViewNum, int32_t versionId);
    ~CursorAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The member id after the two numbers, as the format has it.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    UniqueTupleList* getTuples() const { return m_tuples.get(); }
    const Core::MemberId& getMemberId() const { return m_memberId; }
    uint32_t getSeederViewNum() const { return m_seederViewNum; }
    int32_t getVersionId() const { return m_versionId; }

    static const Core::Type TYPE;
    static const Core::TClass<CursorAck> CLASS;

private:
    Core::Ref<UniqueTupleList> m_tuples;
    Core::MemberId m_memberId;
    uint32_t m_seederViewNum;
    int32_t m_versionId;

    static const MessageItem<CursorAck> ITEMS[];
};

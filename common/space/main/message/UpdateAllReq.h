#pragma once

#include "common/space/main/message/SpaceReq.h"
#include "common/space/query/filter/UpdateStmt.h"

// Carries an update statement to the seeders of a space, which apply it to
// every entry its condition selects. Not a write request itself: each
// seeder's changes travel as requests of their own.
class UpdateAllReq : public SpaceReq {
public:
    UpdateAllReq();
    UpdateAllReq(Core::ResourceId* requestId, UpdateStmt* updateStmt, bool inPlace,
                 Core::ResourceId* parentRequestId);
    ~UpdateAllReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;

    UpdateStmt* getUpdateStmt() const { return m_updateStmt.get(); }
    Core::ResourceId* getParentRequestId() const { return m_parentRequestId.get(); }
    bool isInPlace() const { return m_inPlace; }

    static const Core::Type TYPE;
    static const Core::TClass<UpdateAllReq> CLASS;

private:
    Core::Ref<UpdateStmt> m_updateStmt;
    Core::Ref<Core::ResourceId> m_parentRequestId;
    bool m_inPlace;

    static const MessageItem<UpdateAllReq> ITEMS[];
};

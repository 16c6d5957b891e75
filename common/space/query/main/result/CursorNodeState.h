#pragma once

#include <cstdint>

#include "common/space/main/operation/UniqueTuple.h"
#include "core/lang/Object.h"
#include "core/services/basic/MemberId.h"

// A sorted cursor's position on one seeder: the last tuple it delivered, the
// seeder, and the index version and view number of its last page (-1 none).
class CursorNodeState : public Core::Object {
public:
    // A fresh state: no last tuple, both numbers -1.
    CursorNodeState();
    CursorNodeState(UniqueTuple* lastTuple, const Core::MemberId& memberId, int32_t versionId, int32_t viewNum);
    ~CursorNodeState() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the last tuple or absent, the member id's items, the version
    // id and the view number as int32, end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;

    void setTupleDef(Core::TupleDef* def);

    UniqueTuple* getLastTuple() const { return m_lastTuple.get(); }
    void setLastTuple(UniqueTuple* tuple) { m_lastTuple = Core::Ref<UniqueTuple>::share(tuple); }
    const Core::MemberId& getMemberId() const { return m_memberId; }
    int32_t getVersionId() const { return m_versionId; }
    void setVersionId(int32_t id) { m_versionId = id; }
    int32_t getViewNum() const { return m_viewNum; }
    void setViewNum(int32_t num) { m_viewNum = num; }

    static const Core::Type TYPE;
    static const Core::TClass<CursorNodeState> CLASS;

private:
    Core::Ref<UniqueTuple> m_lastTuple;
    Core::MemberId m_memberId;
    int32_t m_versionId;
    int32_t m_viewNum;
};

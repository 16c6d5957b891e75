#pragma once

#include <iosfwd>

#include "common/space/main/Entry.h"
#include "common/space/main/message/MessageItem.h"
#include "common/space/main/message/SpaceUpdate.h"

// A rollback of a write: three ids, the second the entry id of the write.
// Never built here; only decoded.
class RollbackUpdate : public SpaceUpdate {
public:
    RollbackUpdate();
    ~RollbackUpdate() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the space name, the own items, end; no nested base block.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::ResourceId* getEntryId() const override;
    Core::Tuple* getTuple() const override;
    Core::Ref<Core::Exception> accept(SpaceUpdateVisitor* visitor) override;

    Core::ResourceId* getFirstId() const { return m_firstId.get(); }
    void setFirstId(Core::ResourceId* v) { m_firstId = Core::Ref<Core::ResourceId>::share(v); }
    Core::ResourceId* getThirdId() const { return m_thirdId.get(); }
    void setThirdId(Core::ResourceId* v) { m_thirdId = Core::Ref<Core::ResourceId>::share(v); }
    void setEntryId(Core::ResourceId* v) { m_entryId = Core::Ref<Core::ResourceId>::share(v); }

    static const Core::Type TYPE;
    static const Core::TClass<RollbackUpdate> CLASS;

private:
    Core::Ref<Core::ResourceId> m_firstId;
    Core::Ref<Core::ResourceId> m_entryId;
    Core::Ref<Core::ResourceId> m_thirdId;

    static const MessageItem<RollbackUpdate> ITEMS[];
};

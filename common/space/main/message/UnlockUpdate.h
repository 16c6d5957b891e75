#pragma once

#include <iosfwd>

#include "common/space/main/Entry.h"
#include "common/space/main/message/MessageItem.h"
#include "common/space/main/message/SpaceUpdate.h"

// An unlock applied to an entry. The resource id is carried and never read.
class UnlockUpdate : public SpaceUpdate {
public:
    UnlockUpdate();
    ~UnlockUpdate() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the space name, the own items, end; no nested base block.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void setTupleDef(Core::TupleDef* def) override;
    Core::ResourceId* getEntryId() const override;
    Core::Tuple* getTuple() const override;
    Core::Ref<Core::Exception> accept(SpaceUpdateVisitor* visitor) override;

    Entry* getEntry() const { return m_entry.get(); }
    void setEntry(Entry* v) { m_entry = Core::Ref<Entry>::share(v); }
    Core::ResourceId* getResourceId() const { return m_resourceId.get(); }
    void setResourceId(Core::ResourceId* v) { m_resourceId = Core::Ref<Core::ResourceId>::share(v); }

    static const Core::Type TYPE;
    static const Core::TClass<UnlockUpdate> CLASS;

private:
    Core::Ref<Entry> m_entry;
    Core::Ref<Core::ResourceId> m_resourceId;

    static const MessageItem<UnlockUpdate> ITEMS[];
};

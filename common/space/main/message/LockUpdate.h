#pragma once

#include <iosfwd>

#include "common/space/main/Entry.h"
#include "common/space/main/message/MessageItem.h"
#include "common/space/main/message/SpaceUpdate.h"

// A lock applied to an entry. Never built here; a received one tells the
// listeners of the lock.
class LockUpdate : public SpaceUpdate {
public:
    LockUpdate();
    ~LockUpdate() override;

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

    static const Core::Type TYPE;
    static const Core::TClass<LockUpdate> CLASS;

private:
    Core::Ref<Entry> m_entry;

    static const MessageItem<LockUpdate> ITEMS[];
};

#pragma once

#include <iosfwd>

#include "common/space/main/Entry.h"
#include "common/space/main/message/MessageItem.h"
#include "common/space/main/message/SpaceUpdate.h"

// A put applied to an entry: the entry as stored and the one it replaced.
class PutUpdate : public SpaceUpdate {
public:
    PutUpdate();
    ~PutUpdate() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the space name, the own items, end; no nested base block.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    void setTupleDef(Core::TupleDef* def) override;
    Core::ResourceId* getEntryId() const override;
    Kind getKind() const override { return PUT; }
    Core::Tuple* getTuple() const override;
    Core::Ref<Core::Exception> accept(SpaceUpdateVisitor* visitor) override;
    // A new update sharing the two entries, with a fresh name and state.
    Core::Ref<PutUpdate> copy() const;

    Entry* getNewEntry() const override { return m_newEntry.get(); }
    void setNewEntry(Entry* v) { m_newEntry = Core::Ref<Entry>::share(v); }
    Entry* getOldEntry() const override { return m_oldEntry.get(); }
    void setOldEntry(Entry* v) override { m_oldEntry = Core::Ref<Entry>::share(v); }

    static const Core::Type TYPE;
    static const Core::TClass<PutUpdate> CLASS;

private:
    Core::Ref<Entry> m_newEntry;
    Core::Ref<Entry> m_oldEntry;

    static const MessageItem<PutUpdate> ITEMS[];
};

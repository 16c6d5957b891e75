#pragma once

#include <iosfwd>

#include "common/space/main/Entry.h"
#include "common/space/main/message/MessageItem.h"
#include "common/space/main/message/SpaceUpdate.h"

// A take applied to an entry: the entry taken and how (an eviction, an expiry,
// a step of clearing the space).
class TakeUpdate : public SpaceUpdate {
public:
    TakeUpdate();
    ~TakeUpdate() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the space name, the own items, end; no nested base block.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    void setTupleDef(Core::TupleDef* def) override;
    Core::ResourceId* getEntryId() const override;
    Kind getKind() const override { return TAKE; }
    Core::Tuple* getTuple() const override;
    Core::Ref<Core::Exception> accept(SpaceUpdateVisitor* visitor) override;

    Entry* getOldEntry() const override { return m_oldEntry.get(); }
    void setOldEntry(Entry* v) override { m_oldEntry = Core::Ref<Entry>::share(v); }
    bool isDoEvict() const { return m_doEvict; }
    void setDoEvict(bool v) { m_doEvict = v; }
    bool isDoExpire() const { return m_doExpire; }
    void setDoExpire(bool v) { m_doExpire = v; }
    bool isDoClear() const { return m_doClear; }
    void setDoClear(bool v) { m_doClear = v; }

    static const Core::Type TYPE;
    static const Core::TClass<TakeUpdate> CLASS;

private:
    Core::Ref<Entry> m_oldEntry;
    bool m_doEvict;
    bool m_doExpire;
    bool m_doClear;

    static const MessageItem<TakeUpdate> ITEMS[];
};

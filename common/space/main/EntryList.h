#pragma once

#include "common/space/main/Entry.h"
#include "core/collection/TVector.h"
#include "core/lang/Object.h"

// Entries in order, as a load request carries them.
class EntryList : public Core::Object {
public:
    EntryList();
    ~EntryList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header "EntryList", one "Entry" block per entry, end.
    void serialize(Core::Encoder& encoder) const override;
    // Appends the entries read up to the end item; a failing entry fails the
    // list.
    int32_t deserialize(Core::Decoder& decoder) override;

    void add(Entry* entry) { m_entries.push_back(Core::Ref<Entry>::share(entry)); }
    uint64_t size() const { return m_entries.size(); }
    Entry* get(uint64_t i) const { return m_entries[i].get(); }
    void setTupleDef(Core::TupleDef* def);

    static const Core::Type TYPE;
    static const Core::TClass<EntryList> CLASS;

private:
    Core::TVector<Core::Ref<Entry>> m_entries;
};

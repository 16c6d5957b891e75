#pragma once

#include <cstdint>

#include "common/space/main/Entry.h"
#include "common/space/main/EntryLock20.h"

// An entry as version-1 data-store files hold it. Read only to be converted:
// the file processor gives it the space's tuple definition, decodes a record
// into it, and fills a current Entry from its toMap with Entry::fromMap. The
// inherited Entry part stays at its initial values; the older layout lives in
// fields of its own.
class Entry20 : public Entry {
public:
    Entry20();
    ~Entry20() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Object "Entry20" in the older layout, but with the tuple written as a
    // current tuple: not meant to be read back by deserialize.
    void serialize(Core::Encoder& encoder) const override;
    // Reads the older layout whatever the header's name; the tuple image is
    // read against the definition, which must be set first. 0 or -1.
    int32_t deserialize(Core::Decoder& decoder) override;
    // The map form that Entry::fromMap turns into a current entry.
    Core::Ref<Core::Map> toMap() const override;
    // Keeps the first definition given; touches no tuple.
    void setTupleDef(Core::TupleDef* def) override;

    Core::TupleDef* getTupleDef() const { return m_tupleDef.get(); }
    int64_t getEntryTimeStamp() const { return m_entryTimeStamp; }

    static const Core::Type TYPE;
    static const Core::TClass<Entry20> CLASS;

private:
    int64_t m_entryTimeStamp;
    Core::Ref<Core::ResourceId> m_entryId;
    Core::Ref<Core::ResourceId> m_requestId;
    Core::Ref<Core::Tuple> m_valueTuple;
    Core::Ref<EntryLock20> m_entryLock;
    Core::Ref<Core::ResourceId> m_transactionId;
    Core::Ref<Entry20> m_rollbackEntry;
    Core::Ref<Core::Object> m_fileData;  // never filled by decoding
    bool m_isNull;
    bool m_isLoaded;
    Core::Ref<Core::TupleDef> m_tupleDef;
    uint32_t m_instanceNum;
    int32_t m_writeState;
    int32_t m_lockState;
};

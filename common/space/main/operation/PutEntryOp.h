#pragma once

#include <cstdint>

#include "common/space/main/Entry.h"
#include "common/space/main/operation/Op.h"

// An applied put in entry form, for the data-store persister.
class PutEntryOp : public Op {
public:
    PutEntryOp();
    PutEntryOp(const Core::StringValue& spaceName, Entry* newEntry, Entry* oldEntry);
    ~PutEntryOp() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    Entry* getNewEntry() const { return m_newEntry.get(); }
    Entry* getOldEntry() const { return m_oldEntry.get(); }
    // Set by the persistence framework; never sent.
    int64_t getEntryTime() const { return m_entryTime; }
    void setEntryTime(int64_t time) { m_entryTime = time; }

    static const Core::Type TYPE;
    static const Core::TClass<PutEntryOp> CLASS;

private:
    Core::Ref<Entry> m_newEntry;
    Core::Ref<Entry> m_oldEntry;
    int64_t m_entryTime;
};

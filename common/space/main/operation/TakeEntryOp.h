#pragma once

#include "common/space/main/Entry.h"
#include "common/space/main/operation/Op.h"

// An applied take in entry form, for the data-store persister.
class TakeEntryOp : public Op {
public:
    TakeEntryOp();
    TakeEntryOp(const Core::StringValue& spaceName, Entry* oldEntry);
    ~TakeEntryOp() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    Entry* getOldEntry() const { return m_oldEntry.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<TakeEntryOp> CLASS;

private:
    Core::Ref<Entry> m_oldEntry;
};

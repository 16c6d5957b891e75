#pragma once

#include "common/space/main/Entry.h"
#include "common/space/main/message/SpaceAck.h"

// The answer to a take: the entry taken, unless the take forgets it or took
// nothing.
class TakeAck : public SpaceAck {
public:
    TakeAck();
    TakeAck(const SpaceReq* request, Entry* entry);
    ~TakeAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    Entry* getEntry() const { return m_entry.get(); }
    void setEntry(Entry* entry) { m_entry = Core::Ref<Entry>::share(entry); }

    static const Core::Type TYPE;
    static const Core::TClass<TakeAck> CLASS;

private:
    Core::Ref<Entry> m_entry;

    static const MessageItem<TakeAck> ITEMS[];
};

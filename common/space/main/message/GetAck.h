#pragma once

#include "common/space/main/Entry.h"
#include "common/space/main/message/SpaceAck.h"

// The answer to a get: the entry read (cut to the requested fields) and
// whether it had to be read back through the persister.
class GetAck : public SpaceAck {
public:
    GetAck();
    GetAck(const SpaceReq* request, Entry* entry, bool isMiss);
    ~GetAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    Entry* getEntry() const { return m_entry.get(); }
    void setEntry(Entry* entry) { m_entry = Core::Ref<Entry>::share(entry); }
    bool isMiss() const { return m_isMiss; }
    void setMiss(bool v) { m_isMiss = v; }

    static const Core::Type TYPE;
    static const Core::TClass<GetAck> CLASS;

private:
    Core::Ref<Entry> m_entry;
    bool m_isMiss;

    static const MessageItem<GetAck> ITEMS[];
};

#pragma once

#include <iosfwd>

#include "common/space/main/Entry.h"
#include "common/space/main/message/SpaceAck.h"

// The answer to a put: the entry as stored and, unless the put or the space
// forgets it, the entry it replaced.
class PutAck : public SpaceAck {
public:
    PutAck();
    PutAck(const SpaceReq* request, Entry* newEntry, Entry* oldEntry);
    ~PutAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    Entry* getNewEntry() const { return m_newEntry.get(); }
    void setNewEntry(Entry* entry) { m_newEntry = Core::Ref<Entry>::share(entry); }
    Entry* getOldEntry() const { return m_oldEntry.get(); }
    void setOldEntry(Entry* entry) { m_oldEntry = Core::Ref<Entry>::share(entry); }

    static const Core::Type TYPE;
    static const Core::TClass<PutAck> CLASS;

private:
    Core::Ref<Entry> m_newEntry;
    Core::Ref<Entry> m_oldEntry;

    static const MessageItem<PutAck> ITEMS[];
};

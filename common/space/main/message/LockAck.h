#pragma once

#include "common/space/main/Entry.h"
#include "common/space/main/message/SpaceAck.h"

// The answer to a lock: the entry, unless the request forgets it, and whether
// the requester may skip the completion (every sender leaves that false).
class LockAck : public SpaceAck {
public:
    LockAck();
    LockAck(const SpaceReq* request, Entry* entry);
    ~LockAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    Entry* getEntry() const { return m_entry.get(); }
    void setEntry(Entry* entry) { m_entry = Core::Ref<Entry>::share(entry); }
    bool isComplete() const { return m_isComplete; }
    void setComplete(bool v) { m_isComplete = v; }

    static const Core::Type TYPE;
    static const Core::TClass<LockAck> CLASS;

private:
    Core::Ref<Entry> m_entry;
    bool m_isComplete;

    static const MessageItem<LockAck> ITEMS[];
};

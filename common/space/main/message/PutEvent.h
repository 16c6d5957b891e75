#pragma once

#include <iosfwd>

#include "common/space/main/message/SpaceEvent.h"

// An entry was put: the entry as stored, the one it replaced, and whether
// the reporting member seeds it.
class PutEvent : public SpaceEvent {
public:
    PutEvent();
    PutEvent(Space* space, Entry* entry, Entry* oldEntry, bool isSeeded);
    ~PutEvent() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the "SpaceEvent" block, the old entry or absent, the flag, end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    Entry* getOldEntry() const { return m_oldEntry.get(); }
    bool isSeeded() const { return m_isSeeded; }

    static const Core::Type TYPE;
    static const Core::TClass<PutEvent> CLASS;

private:
    Core::Ref<Entry> m_oldEntry;
    bool m_isSeeded;

    static const MessageItem<PutEvent> ITEMS[];
};

#pragma once

#include <iosfwd>

#include "common/space/main/message/SpaceEvent.h"

// An entry was taken, and whether the reporting member seeded it.
class TakeEvent : public SpaceEvent {
public:
    TakeEvent();
    TakeEvent(Space* space, Entry* entry, bool isSeeded);
    ~TakeEvent() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the "SpaceEvent" block, the flag, end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    bool isSeeded() const { return m_isSeeded; }

    static const Core::Type TYPE;
    static const Core::TClass<TakeEvent> CLASS;

private:
    bool m_isSeeded;

    static const MessageItem<TakeEvent> ITEMS[];
};

#pragma once

#include "common/space/main/Entry.h"
#include "common/space/main/message/MessageItem.h"
#include "core/lang/Object.h"

class Space;

// What a listener receives about one entry; the kind is the class. Built
// once per notification on the space's actor and never changed after.
// Events never travel between members; their block serves copies.
class SpaceEvent : public Core::Object {
public:
    SpaceEvent();
    SpaceEvent(Space* space, Entry* entry);
    ~SpaceEvent() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header "SpaceEvent", the entry or absent, end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;

    bool isWritable(Core::Encoder&) const { return true; }

    // The space whose listeners receive the event; not counted: the event
    // does not keep it alive.
    Space* getSpace() const { return m_space; }
    Entry* getEntry() const { return m_entry.get(); }

    static const Core::Type TYPE;

protected:
    // The dump of the events that show only their entry.
    void streamEntry(std::ostream& out, Core::Format format, int indent, const char* name) const;

    Space* m_space;
    Core::Ref<Entry> m_entry;

private:
    static const MessageItem<SpaceEvent> ITEMS[];
};

#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/TList.h"
#include "core/lang/Object.h"
#include "core/services/basic/MemberId.h"

// The members a chained membership update visits, in order. Shared by
// reference between the update and its holders, so that a repair of the
// route (a member dropped or moved to the end) is seen by all of them.
class GmpRoute : public Core::Object {
public:
    GmpRoute() : m_flag(false) {}
    explicit GmpRoute(const GmpRoute* other) : m_flag(false) {
        if (other) m_entries = other->m_entries;
    }

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    Core::TList<Core::MemberId>& entries() { return m_entries; }
    const Core::TList<Core::MemberId>& entries() const { return m_entries; }
    uint64_t size() const { return m_entries.size(); }
    void pushBack(const Core::MemberId& id) { m_entries.push_back(id); }
    void pushFront(const Core::MemberId& id) { m_entries.push_front(id); }
    // The first entry holding id, or end().
    Core::TListIter<Core::MemberId> find(const Core::MemberId& id) const;
    // Removes the first entry holding id; false when there is none.
    bool eraseFirst(const Core::MemberId& id);
    bool getFlag() const { return m_flag; }
    void setFlag(bool flag) { m_flag = flag; }

    // Longest route read from a peer; a longer one fails the read.
    static constexpr uint64_t MAX_ENTRIES = 65536;

    static const Core::Type TYPE;
    static const Core::TClass<GmpRoute> CLASS;

private:
    Core::TList<Core::MemberId> m_entries;
    bool m_flag;
};

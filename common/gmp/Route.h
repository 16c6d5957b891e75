#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/TVector.h"
#include "core/lang/Object.h"
#include "core/services/basic/MemberId.h"

// The members a space request visits, in order. Each entry keeps the position
// it was appended at; the request processing overwrites a position with -1 to
// pass its member over, and nothing renumbers positions. Used on the thread
// of the request that carries it; holds no lock.
class Route : public Core::Object {
public:
    struct MemberInfo {
        Core::MemberId m_memberId;
        int32_t m_position;
    };
    using Entries = Core::TVector<MemberInfo>;

    Route();
    // A copy of other's entries, last first when reverse is set. The copy is
    // never fixed, whatever other is.
    Route(const Route* other, bool reverse);
    ~Route() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Not a route: the root object's order. Otherwise 1 for different
    // lengths, else the sign of the first differing member id, else 0;
    // positions and the fixed flag play no part.
    int64_t compare(const Core::Object* other) const override;
    // Header "Route", the fixed flag, then per entry the member id's four
    // items and the position as int32, end.
    void serialize(Core::Encoder& encoder) const override;
    // The header's name is not checked: whoever reads a route chose the
    // class already. Entries read before a failure stay.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Appends id with the number of entries before it as its position.
    void pushBack(const Core::MemberId& id);
    // Index of the first entry of id, or size() when there is none.
    uint64_t find(const Core::MemberId& id) const;
    bool isExist(const Core::MemberId& id) const { return find(id) != m_entries.size(); }

    Entries& getEntries() { return m_entries; }
    const Entries& getEntries() const { return m_entries; }
    uint64_t size() const { return m_entries.size(); }
    bool isFixed() const { return m_isFixed; }
    void setFixed(bool fixed) { m_isFixed = fixed; }

    static const Core::Type TYPE;
    static const Core::TClass<Route> CLASS;

private:
    Entries m_entries;
    bool m_isFixed;
};

#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The local member's role in one space and, for persisted spaces, the data
// store it uses for that space. Every path that joins or uses a space builds
// one; the space keeps the first and refuses a later one with another data
// store.
class SpaceMemberDef : public Core::Object {
public:
    // Sent as a 32-bit number. NO_ROLE is only the value of a new definition.
    enum DistributionRole : int32_t { NO_ROLE = 0, LEECH = 1, SEEDER = 3 };

    SpaceMemberDef();
    ~SpaceMemberDef() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    // 0, or -1 on a malformed form (fields read before it keep their new
    // values). A shorter form keeps the role and empties the data store; a
    // longer one reads like this one.
    int32_t deserialize(Core::Decoder& decoder) override;
    // The format is not used.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // The settings this definition lays over the member's configuration when
    // it seeds the space: "data_store" when a data store is given, else
    // nothing. The role is never in it.
    Core::Ref<Core::Map> getAsMap() const;
    // Null when both definitions name the same data store (the roles are not
    // compared); otherwise a space_member_def_mismatch error naming both.
    Core::Ref<Core::Exception> isClone(const SpaceMemberDef* other) const;

    DistributionRole getDistributionRole() const { return m_distributionRole; }
    void setDistributionRole(DistributionRole role) { m_distributionRole = role; }
    // Empty: the member's configured data store applies.
    const Core::StringValue& getDataStore() const { return m_dataStore; }
    void setDataStore(const Core::StringValue& dataStore) { m_dataStore = dataStore; }

    static const Core::Type TYPE;
    static const Core::TClass<SpaceMemberDef> CLASS;

private:
    DistributionRole m_distributionRole;
    Core::StringValue m_dataStore;
};

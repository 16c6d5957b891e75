#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/space/system/SystemSpace.h"

namespace Core {
class Tuple;
class TupleDef;
}  // namespace Core

// "$spacedef_space": the metaspace's space definitions by name, one record
// per space holding the whole encoded definition ("space_data") and its two
// version numbers. Once the member has joined the space the records are the
// space's own, seen alike by every member; before that they are kept here.
class SpaceDefSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"space_name"}; }
    // Fields "space_name" (string, key), "space_data" (blob), "space_version"
    // and "tuple_version" (integers).
    Core::Ref<FullSpaceDef> createDefinition() const override;

    // The stored definition of a space; none when absent.
    Core::Ref<Core::Exception> getSpaceDef(Core::Ref<FullSpaceDef>& out, const Core::StringValue& name) const;
    // Stores the definition when its name has none; an identical stored one
    // is success without change, a different one "space_def_mismatch"
    // ("SpaceDef mismatch space=" and the name).
    Core::Ref<Core::Exception> putSpaceDef(FullSpaceDef* def);
    // Replaces the stored definition by the one compatible with both
    // (identical: no change); the compatibility error otherwise, and
    // "arg_invalid" when the name has none stored. A stored alteration
    // counts one more in both version numbers.
    Core::Ref<Core::Exception> updateSpaceDef(FullSpaceDef* def);
    // Removes the name's definition, handing it back; an absent one is
    // success with none.
    Core::Ref<Core::Exception> takeSpaceDef(Core::Ref<FullSpaceDef>& out, const Core::StringValue& name);
    // The definitions this member holds, in name order.
    std::vector<Core::Ref<FullSpaceDef>> getLocalSpaceDefs() const;

    // The record of a definition over the space's tuple definition.
    static Core::Ref<Core::Exception> toTuple(Core::Ref<Core::Tuple>& out, FullSpaceDef* def,
                                              Core::TupleDef* tupleDef);
    // The definition a record holds: its own decoding error, or
    // "deserialize_failure" for bytes that are no definition.
    static Core::Ref<Core::Exception> fromTuple(Core::Ref<FullSpaceDef>& out, Core::Tuple* tuple);

protected:
    // New definitions ask for automatic joins, changed ones alter the space.
    Core::Ref<SystemSpaceListener> createListener() override;

private:
    Core::Ref<Core::Exception> keyTuple(Core::Ref<Core::Tuple>& out, const Core::StringValue& name) const;
    Core::Ref<Core::Exception> getShared(Core::Ref<FullSpaceDef>& out, const Core::StringValue& name) const;
    Core::Ref<Core::Exception> putShared(FullSpaceDef* def);
    Core::Ref<Core::Exception> updateShared(FullSpaceDef* def);
    Core::Ref<Core::Exception> takeShared(Core::Ref<FullSpaceDef>& out, const Core::StringValue& name);
    // Locks the name's record (its key tuple made here), handing back what
    // is stored, none when absent.
    Core::Ref<Core::Exception> lockRecord(Core::Ref<Core::Tuple>& key, Core::Ref<Core::Tuple>& stored,
                                          const Core::StringValue& name);
    // Writes def over the locked record expected (none: a new one) and
    // unlocks it.
    Core::Ref<Core::Exception> writeLocked(Core::Tuple* expected, FullSpaceDef* def);

    // The process-local records of a space not joined.
    mutable std::mutex m_lock;
    std::map<std::string, Core::Ref<FullSpaceDef>> m_defs;
};

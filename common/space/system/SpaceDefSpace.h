#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/space/system/SystemSpace.h"

// "$spacedef_space": the metaspace's space definitions by name.
class SpaceDefSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"space_name"}; }

    // The stored definition of a space; none when absent.
    Core::Ref<Core::Exception> getSpaceDef(Core::Ref<FullSpaceDef>& out, const Core::StringValue& name) const;
    // Stores the definition when its name has none; an identical stored one
    // is success without change, a different one "space_def_mismatch"
    // ("SpaceDef mismatch space=" and the name).
    Core::Ref<Core::Exception> putSpaceDef(FullSpaceDef* def);
    // Replaces the stored definition by the one compatible with both
    // (identical: no change); the compatibility error otherwise, and
    // "arg_invalid" when the name has none stored.
    Core::Ref<Core::Exception> updateSpaceDef(FullSpaceDef* def);
    // Removes the name's definition, handing it back; an absent one is
    // success with none.
    Core::Ref<Core::Exception> takeSpaceDef(Core::Ref<FullSpaceDef>& out, const Core::StringValue& name);
    // The definitions this member holds, in name order.
    std::vector<Core::Ref<FullSpaceDef>> getLocalSpaceDefs() const;

protected:
    // New definitions ask for automatic joins, changed ones alter the space.
    Core::Ref<SystemSpaceListener> createListener() override;

private:
    // Kept in this process until the space's road carries the records.
    mutable std::mutex m_lock;
    std::map<std::string, Core::Ref<FullSpaceDef>> m_defs;
};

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
    // Stores the definition under its space name, replacing one stored there.
    void putSpaceDef(FullSpaceDef* def);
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

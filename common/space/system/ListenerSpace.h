#pragma once

#include "common/space/system/SystemSpace.h"

// "$listeners": the listener definitions of the metaspace, by member and sequence.
class ListenerSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"member_id", "sequence_num"}; }

protected:
    // Stored and removed definitions reach the spaces they name.
    Core::Ref<SystemSpaceListener> createListener() override;
};

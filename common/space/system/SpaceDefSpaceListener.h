#pragma once

#include "common/space/system/SystemSpaceListener.h"

// The listener of "$spacedef_space": a definition stored under a new name
// asks the space manager for an automatic join; a stored definition that
// differs from the one it replaced alters the member's space of that name.
class SpaceDefSpaceListener : public SystemSpaceListener {
public:
    SpaceDefSpaceListener();

protected:
    Core::Ref<Core::Object> decode(Core::Tuple* tuple) override;
    void onPut(Core::Object* record, Core::Object* replaced) override;
};

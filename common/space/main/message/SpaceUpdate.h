#pragma once

#include "core/collection/TupleDef.h"
#include "core/lang/Object.h"

// Base of the update messages of a space. An entry holds one as the update of
// its key still waiting for the persister and hands it the space's tuple
// definition; the base carries no entries and ignores it.
class SpaceUpdate : public Core::Object {
public:
    ~SpaceUpdate() override;

    virtual void setTupleDef(Core::TupleDef* def);
};

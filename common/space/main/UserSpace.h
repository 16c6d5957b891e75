#pragma once

#include "common/space/main/Space.h"

// An ordinary user space: the one kind of space that keeps a state record
// in "$space_state".
class UserSpace : public Space {
public:
    UserSpace();
    ~UserSpace() override;

    bool hasSpaceState() const override { return true; }
};

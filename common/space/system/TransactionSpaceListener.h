#pragma once

#include "common/space/system/SystemSpaceListener.h"

// The listener of "$transactions": a transaction stored as committed or
// rolled back is settled in every space of the member.
class TransactionSpaceListener : public SystemSpaceListener {
public:
    TransactionSpaceListener();

protected:
    void onPut(Core::Object* record, Core::Object* replaced) override;
};

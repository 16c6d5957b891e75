#pragma once

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// Carries out the local member's joins, leaves and role changes in a space.
// Only what the node manager calls when the local member's own node comes
// and goes is here yet; both answer success.
class PeerChangeProcessor : public Core::Object {
public:
    ~PeerChangeProcessor() override;

    // The local member's node has been added: its join is complete.
    virtual Core::Ref<Core::Exception> completeJoin();
    // The local member's node has been removed: its leave is complete.
    virtual Core::Ref<Core::Exception> completeLeave();
};

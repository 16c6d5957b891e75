#include "common/space/main/WellKnownIds.h"

namespace {

// Never released: objects that outlive static destruction may still compare
// against it.
Core::ResourceId* const ANY_RESOURCE_ID =
    new Core::ResourceId(Core::MemberId(0, 0, 0xFFFF, 0), 0);

}  // namespace

Core::ResourceId* const ANY_ENTRY_ID = ANY_RESOURCE_ID;
Core::ResourceId* const ANY_TRANSACTION_ID = ANY_RESOURCE_ID;
Core::ResourceId* const ANY_LOCK_ID = ANY_RESOURCE_ID;
Core::ResourceId* const ANY_LISTENER_ID = ANY_RESOURCE_ID;

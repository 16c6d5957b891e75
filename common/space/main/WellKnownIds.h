#pragma once

#include "core/services/basic/ResourceId.h"

// The "any" resource id: member id (0, 0.0.0.0, 65535, 0) and number 0. The
// four names point at one object that lives for the whole process and is
// compared by value, so an id with the same fields made elsewhere matches.
//
// ANY_LOCK_ID is the wildcard lock id: a request holding it passes the lock
// check of a locked entry. ANY_ENTRY_ID is the id of placeholder entries.
extern Core::ResourceId* const ANY_ENTRY_ID;
extern Core::ResourceId* const ANY_TRANSACTION_ID;
extern Core::ResourceId* const ANY_LOCK_ID;
extern Core::ResourceId* const ANY_LISTENER_ID;

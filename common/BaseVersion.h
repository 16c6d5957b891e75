#pragma once

#include "core/lang/StringValue.h"

// Product versions reduced to the base version ("major.minor.patch") that
// selects a data-store file format.
class BaseVersion {
public:
    // The first three parts of the version, cut at "." and "V"; "2.1.5" for a
    // version with fewer than three parts and for the unfilled build
    // placeholder. Never empty; a base version maps to itself.
    static Core::StringValue getBaseVersion(const Core::StringValue& version);
};

#pragma once

#include "common/space/main/FullSpaceDef.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/StringList.h"
#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"

// What the per-call options need of a space: a filter text compiled and
// checked against its schema, a field list completed with its key fields.
class SpaceOptions {
public:
    // Compiles filter for spaceName, checks it against def's tuple and key
    // definitions and hands back its condition through tree. An empty text
    // selects every entry: nothing is parsed and tree is left none.
    static Core::Ref<Core::Exception> validateFilter(Core::Ref<QueryNode>& tree, const Core::StringValue& spaceName,
                                                     const Core::StringValue& filter, FullSpaceDef* def);
    // Appends the key fields the list lacks, then refuses the first name
    // that is not a field ("unknown_field"). An absent or empty list asks
    // for every field and is left alone.
    static Core::Ref<Core::Exception> updateFields(Core::StringList* fields, FullSpaceDef* def);
};

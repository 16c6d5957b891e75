#pragma once

#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"

// Builds the filters of the metaspace's member and space look-ups. A text
// given by a caller always enters a filter as one string literal that stands
// for exactly that text, so no name, id text or pattern can change the form
// of the filter it is put into.
class MemberFilter {
public:
    MemberFilter() = delete;

    // The filter language's string literals have no escapes: a text is put
    // between double quotes, else single quotes, else "$$" marks, whichever
    // the text cannot end early. A text that fits none ("invalid_arg") holds
    // both quote characters and "$$" (or ends in "$").
    static Core::Ref<Core::Exception> quote(const Core::StringValue& text,
                                            Core::StringValue& literal);

    // Rows of "$members" whose "member_id" or "member_name" equals the text.
    static Core::Ref<Core::Exception> memberFilter(const Core::StringValue& text,
                                                   Core::StringValue& filter);
    // Rows of "$remote_client" whose "remote_member_id" or
    // "remote_member_name" equals the text.
    static Core::Ref<Core::Exception> remoteMemberFilter(const Core::StringValue& text,
                                                         Core::StringValue& filter);
    // "space_name like " and the pattern; empty for an empty pattern. A
    // pattern that is already one whole string literal is used as given, as
    // callers pass it quoted; any other pattern is quoted here.
    static Core::Ref<Core::Exception> spaceNameFilter(const Core::StringValue& pattern,
                                                      Core::StringValue& filter);

    // True when the text is exactly one string literal of the filter language.
    static bool isOneLiteral(const Core::StringValue& text);
};

#pragma once

#include "core/collection/StringList.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

namespace Core {

// Splits a string value into a string list (host names, member names).
class StringTokenizer {
public:
    static constexpr unsigned long NO_MAX = ~0UL;

    // Tokens of text split at any character of delimiters. Runs of delimiters
    // and delimiters at the ends give no token; a text with no token gives
    // one empty token. With max other than NO_MAX, after max tokens the rest
    // of the text (delimiters included) is one more token, empty when nothing
    // is left.
    static Ref<StringList> tokenize(const StringValue& text, const StringValue& delimiters,
                                    unsigned long max = NO_MAX);
};

}  // namespace Core

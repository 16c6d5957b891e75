#include "core/collection/StringTokenizer.h"

#include <cstring>

namespace Core {

Ref<StringList> StringTokenizer::tokenize(const StringValue& text, const StringValue& delimiters,
                                          unsigned long max) {
    Ref<StringList> tokens(new StringList());
    const char* data = text.c_str();
    const uint64_t length = text.length();
    const char* delims = delimiters.c_str();
    const size_t delimCount = delimiters.length();
    auto isDelimiter = [&](char c) {
        return delimCount != 0 && std::memchr(delims, c, delimCount) != nullptr;
    };

    uint64_t pos = 0;
    unsigned long count = 0;
    for (;;) {
        if (max != NO_MAX && count == max) {
            // The unsplit rest, delimiters included.
            tokens->push_back(pos < length ? StringValue(data + pos, length - pos) : StringValue());
            return tokens;
        }
        uint64_t end = pos;
        while (end < length && !isDelimiter(data[end])) ++end;
        if (end > pos) {
            tokens->push_back(StringValue(data + pos, end - pos));
            ++count;
            if (end >= length) return tokens;
            pos = end + 1;
        } else if (end < length) {
            pos = end + 1;  // a delimiter without a token before it
        } else {
            if (tokens->empty()) tokens->push_back(StringValue());
            return tokens;
        }
    }
}

}  // namespace Core

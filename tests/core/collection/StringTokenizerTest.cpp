#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/collection/StringTokenizer.h"

namespace {

using Core::StringTokenizer;
using Core::StringValue;

TEST(StringTokenizerTest, SplitsAtAnyDelimiter) {
    const unsigned long ALL = StringTokenizer::NO_MAX;
    struct Case {
        const char* text;
        const char* delimiters;
        unsigned long max;
        std::vector<std::string> tokens;
    } cases[] = {
        {",a,,b,", ",", ALL, {"a", "b"}},
        {"a,b", ",", ALL, {"a", "b"}},
        {"host1 host2;host3", " ;", ALL, {"host1", "host2", "host3"}},
        {"", ",", ALL, {""}},
        {",,,", ",", ALL, {""}},
        {"a b", "", ALL, {"a b"}},
        {"a,b,c", ",", 1, {"a", "b,c"}},
        {"a,,b,c", ",", 1, {"a", ",b,c"}},
        {"a,b,c", ",", 2, {"a", "b", "c"}},
        {"a,b,c", ",", 3, {"a", "b", "c"}},
        {"a,b,", ",", 2, {"a", "b", ""}},
        {"a,b", ",", 0, {"a,b"}},
        {"", ",", 0, {""}},
        {"word", ",", ALL, {"word"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' '" + c.delimiters + "' " + std::to_string(c.max));
        Core::Ref<Core::StringList> tokens =
            StringTokenizer::tokenize(StringValue(c.text), StringValue(c.delimiters), c.max);
        ASSERT_TRUE(tokens);
        std::vector<std::string> got;
        for (const StringValue& t : *tokens) got.push_back(t.str());
        EXPECT_EQ(c.tokens, got);
    }
    // Empty tokens are the shared empty string.
    EXPECT_EQ(StringValue::getEmptyString().getString(),
              (*StringTokenizer::tokenize(StringValue(""), StringValue(","), ALL))[0].getString());
}

}  // namespace

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/collection/StringList.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Value.h"

namespace {

using Core::Ref;
using Core::StringList;
using Core::StringValue;

Ref<StringList> list(std::initializer_list<const char*> texts) {
    Ref<StringList> l(new StringList());
    for (const char* t : texts) l->push_back(StringValue(t));
    return l;
}

std::string joined(const StringList& l) {
    std::string s;
    for (uint64_t i = 0; i < l.size(); ++i) s += (i ? "," : "") + l[i].str();
    return s;
}

std::string encode(const Core::Object& object) {
    Core::Encoder e;
    e.initialize(64);
    object.serialize(e);
    return std::string(e.getBuffer(), e.getLength());
}

int32_t decodeInto(Core::Object& object, const std::string& bytes) {
    Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return object.deserialize(d);
}

const std::string HEADER("\x10\0\0\0\x0bStringList\0", 16);
const std::string END("\x11", 1);

std::string str(const std::string& s) {
    std::string item("\x0e\0\0\0", 4);
    item += static_cast<char>(s.size() + 1);
    return item + s + std::string(1, '\0');
}

TEST(StringListTest, MergeAppendsOnlyNewStrings) {
    struct Case {
        std::initializer_list<const char*> into;
        std::initializer_list<const char*> other;
        const char* expected;
    } cases[] = {
        {{"a", "b"}, {"b", "c", "c"}, "a,b,c"},
        {{}, {"x", "x"}, "x"},
        {{"a", "a"}, {"a", "b"}, "a,a,b"},
        {{"a"}, {}, "a"},
        {{"ab"}, {"a", "abc"}, "ab,a,abc"},
    };
    for (const Case& c : cases) {
        Ref<StringList> l = list(c.into);
        l->merge(*list(c.other));
        EXPECT_EQ(c.expected, joined(*l));
    }
    Ref<StringList> self = list({"a", "b"});
    self->merge(*self);
    EXPECT_EQ("a,b", joined(*self));
}

TEST(StringListTest, StartsWithAndIsClone) {
    Ref<StringList> abc = list({"a", "b", "c"});
    EXPECT_TRUE(abc->startsWith(list({"a", "b"}).get()));
    EXPECT_TRUE(abc->startsWith(list({}).get()));
    EXPECT_TRUE(abc->startsWith(abc.get()));
    EXPECT_FALSE(abc->startsWith(list({"a", "c"}).get()));
    EXPECT_FALSE(list({"a"})->startsWith(list({"a", "b"}).get()));
    EXPECT_FALSE(abc->startsWith(nullptr));

    EXPECT_TRUE(abc->isClone(list({"a", "b", "c"}).get()));
    EXPECT_FALSE(abc->isClone(list({"a", "b"}).get()));
    EXPECT_FALSE(abc->isClone(list({"a", "b", "d"}).get()));
    EXPECT_FALSE(abc->isClone(nullptr));
    EXPECT_TRUE(list({})->isClone(list({}).get()));
}

TEST(StringListTest, IsCompareNamesTheFirstDifference) {
    struct Case {
        Ref<StringList> other;
        const char* message;
    } cases[] = {
        {nullptr, "other equals to NULL"},
        {list({"a"}), "string list sizes are different current=2, other=1"},
        {list({"a", "c"}), "string names do not match current=b other=c"},
        {list({"x", "y"}), "string names do not match current=a other=x"},
    };
    Ref<StringList> ab = list({"a", "b"});
    for (const Case& c : cases) {
        Ref<Core::Exception> e = ab->isCompare(c.other.get());
        ASSERT_TRUE(e) << c.message;
        EXPECT_EQ(Core::CoreErrors::INVALID_ARG, e->getRootCause());
        EXPECT_EQ(StringValue(c.message), e->getRootMsg());
        ASSERT_EQ(1u, e->getTraceSize());
        EXPECT_EQ(StringValue("CoreContainers"), e->getTrace()[0]->getFile());
        EXPECT_EQ(StringValue("isCompare"), e->getTrace()[0]->getFunction());
    }
    EXPECT_FALSE(ab->isCompare(list({"a", "b"}).get()));
}

TEST(StringListTest, TextFormIsOneLine) {
    std::ostringstream out;
    list({"x", "y"})->streamOut(out, Core::FORMAT_EXPANDED, 0);
    EXPECT_EQ("<StringList> x,y </StringList>", out.str());
    std::ostringstream empty;
    list({})->streamOut(empty, Core::FORMAT_COMPACT, 2);
    EXPECT_EQ("\t\t<StringList>  </StringList>", empty.str());
}

TEST(StringListTest, RoundTripsAndAppendsOnRead) {
    Ref<StringList> l = list({"a", "", "hello world"});
    std::string bytes = encode(*l);
    EXPECT_EQ(HEADER + str("a") + str("") + str("hello world") + END, bytes);

    Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Core::Value v;
    ASSERT_EQ(0, v.deserialize(d, true));
    auto* read = dynamic_cast<StringList*>(v.getObject());
    ASSERT_NE(nullptr, read);
    EXPECT_TRUE(l->isClone(read));
    EXPECT_EQ(StringValue::getEmptyString().getString(), (*read)[1].getString());

    Ref<StringList> more = list({"z"});
    ASSERT_EQ(0, decodeInto(*more, bytes));
    EXPECT_EQ("z,a,,hello world", joined(*more));
}

TEST(StringListTest, ReadFailsOnAnythingButStrings) {
    const std::string blob("\x0d\0\0\0\x02xy", 7);
    struct Case {
        const char* name;
        std::string bytes;
        const char* kept;
    } cases[] = {
        {"blob among the strings", HEADER + str("a") + blob + str("b") + END, "a"},
        {"number among the strings", HEADER + str("a") + std::string("\x04\0\0\0\x01", 5) + END, "a"},
        {"none among the strings", HEADER + str("a") + std::string(1, '\0') + END, "a"},
        {"other type", std::string("\x10\0\0\0\x07Vector\0", 12) + END, ""},
        {"end of an enclosing object", END, ""},
        {"no end", HEADER + str("a"), "a"},
        {"string length past the end", HEADER + std::string("\x0e\x7f\0\0\0ab", 7), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringList l;
        EXPECT_EQ(-1, decodeInto(l, c.bytes));
        EXPECT_EQ(c.kept, joined(l));
    }
}

TEST(StringListTest, CloneSharesTheStrings) {
    Ref<StringList> l = list({"a", "b"});
    Ref<Core::Object> o = l->clone();
    auto* copy = dynamic_cast<StringList*>(o.get());
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(l.get(), copy);
    EXPECT_TRUE(l->isClone(copy));
    EXPECT_EQ((*l)[0].getString(), (*copy)[0].getString());
    copy->push_back(StringValue("c"));
    EXPECT_EQ(2u, l->size());

    Ref<Core::Object> created = Core::Factory::create("StringList");
    ASSERT_TRUE(created);
    EXPECT_EQ(0u, dynamic_cast<StringList&>(*created).size());
}

}  // namespace

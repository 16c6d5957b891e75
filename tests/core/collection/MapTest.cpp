#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/collection/Vector.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/String.h"
#include "core/lang/StringValue.h"

namespace {

using Core::HashMap;
using Core::Map;
using Core::MapConstIter;
using Core::MapIter;
using Core::Object;
using Core::Ref;
using Core::TreeMap;
using Core::Value;

std::string encode(const Object& object) {
    Core::Encoder e;
    e.initialize(64);
    object.serialize(e);
    EXPECT_FALSE(e.hasFailed());
    return std::string(e.getBuffer(), e.getLength());
}

int32_t decodeInto(Object& object, const std::string& bytes) {
    Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return object.deserialize(d);
}

std::string header(const std::string& name) {
    std::string h("\x10\0\0\0", 4);
    h += static_cast<char>(name.size() + 1);
    h += name;
    h += '\0';
    return h;
}

std::string str(const std::string& s) {
    std::string item("\x0e\0\0\0", 4);
    item += static_cast<char>(s.size() + 1);
    item += s;
    item += '\0';
    return item;
}

const std::string END("\x11", 1);
const std::string NONE("\0", 1);
const std::string INT32_1("\x04\0\0\0\x01", 5);
const std::string INT32_2("\x04\0\0\0\x02", 5);

template <class M>
Ref<M> make(std::initializer_list<std::pair<Value, Value>> entries) {
    Ref<M> m(new M());
    for (const auto& e : entries) m->insert(e.first, e.second);
    return m;
}

std::string textOf(const Value& v) {
    Core::StringValue t;
    v.asString(t, true);
    return t.str();
}

// "k=v;k=v" in iteration order, texts shown bracketed so blanks are visible.
std::string entries(const Map& m) {
    std::string s;
    for (MapConstIter it = m.begin(); !it.isEnd(); ++it)
        s += (s.empty() ? "" : ";") + ("[" + textOf(*it.key()) + "]=[" + textOf(*it.value()) + "]");
    return s;
}

TEST(MapTest, EncodesEntriesKeyThenValue) {
    EXPECT_EQ(std::string("\x10\0\0\0\x08TreeMap\0\x11", 14), encode(TreeMap()));
    EXPECT_EQ(header("HashMap") + END, encode(HashMap()));
    Ref<TreeMap> m = make<TreeMap>({{Value(2), Value("b")}, {Value(1), Value("a")}});
    EXPECT_EQ(header("TreeMap") + INT32_1 + str("a") + INT32_2 + str("b") + END, encode(*m));
}

TEST(MapTest, NullObjectValueIsWrittenAsNoneAndReadsAsNone) {
    Ref<HashMap> m = make<HashMap>({{Value("k"), Value(static_cast<Object*>(nullptr))}});
    std::string bytes = encode(*m);
    EXPECT_EQ(header("HashMap") + str("k") + NONE + END, bytes);
    HashMap read;
    ASSERT_EQ(0, decodeInto(read, bytes));
    ASSERT_EQ(1u, read.size());
    EXPECT_TRUE(read.getValue(Value("k"))->isNone());
    EXPECT_NE(&Map::m_end, read.getValue(Value("k")));
}

TEST(MapTest, RoundTripsThroughTheTaggedEncoding) {
    Ref<Core::Vector> inner(new Core::Vector());
    inner->insert(Value(1));
    Ref<TreeMap> nested = make<TreeMap>({{Value("x"), Value(inner)}});
    Ref<Map> maps[] = {
        // Scalar keys only: a scalar compared with an object is below it in
        // both orders, so a tree holds either kind, not both.
        make<TreeMap>({{Value(1.5), Value("a")}, {Value(2), Value(2.5)}, {Value(-1L), Value(nested)},
                       {Value(true), Value()}}),
        make<TreeMap>({{Value("b"), Value(1)}, {Value("a"), Value(nested)}}),
        make<HashMap>({{Value("a"), Value(1)}, {Value(2), Value(2.5)}, {Value(-1L), Value(nested)},
                       {Value(nested), Value("object key")}}),
        Ref<Map>(new HashMap()),
    };
    for (const Ref<Map>& original : maps) {
        SCOPED_TRACE(original->getCommonType().getName());
        std::string bytes = encode(*original);
        Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
        Value read;
        ASSERT_EQ(0, read.deserialize(d, true));
        EXPECT_EQ(bytes.size(), d.getPosition());
        auto* map = dynamic_cast<Map*>(read.getObject());
        ASSERT_NE(nullptr, map);
        EXPECT_STREQ(original->getCommonType().getName(), map->getCommonType().getName());
        EXPECT_EQ(0, original->compare(map));
        EXPECT_EQ(original->hash(0), map->hash(0));
        EXPECT_EQ(bytes, encode(*map));
    }
}

TEST(MapTest, RejectsMalformedInputAndKeepsWhatWasRead) {
    const std::string hugeString("\x0e\x7f\xff\xff\xff" "ab", 7);
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t kept;
    } cases[] = {
        {"byte after a key above 17", header("TreeMap") + INT32_1 + INT32_1 + INT32_2 +
                                          std::string("\x12", 1) + END, 1},
        {"key without a value before the end",
         header("TreeMap") + INT32_1 + INT32_2 + INT32_2 + END, 1},
        {"other type name", header("HashMap") + END, 0},
        {"no end", header("TreeMap") + INT32_1 + INT32_2, 1},
        {"key length past the end", header("TreeMap") + hugeString + INT32_1 + END, 0},
        {"value length past the end", header("TreeMap") + INT32_1 + hugeString + END, 0},
        {"cut value", header("TreeMap") + INT32_1 + std::string("\x04\0", 2), 0},
        {"nothing", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeMap m;
        EXPECT_EQ(-1, decodeInto(m, c.bytes));
        EXPECT_EQ(c.kept, m.size());
    }
    HashMap h;
    EXPECT_EQ(0, decodeInto(h, header("HashMap") + INT32_1 + str("a") + INT32_1 + str("b") + END));
    EXPECT_EQ("[1]=[b]", entries(h));  // a repeated key keeps the last value
}

// One row per properties text: first and last token numbers, the result and
// the entries in key order.
TEST(MapTest, LoadsPropertiesTexts) {
    const uint64_t ALL = ~uint64_t(0);
    struct Case {
        const char* text;
        uint64_t first;
        uint64_t last;
        int32_t result;
        const char* entries;
    } cases[] = {
        {"a 1 b 2", 0, ALL, 0, "[a]=[1];[b]=[2]"},
        {"a 1 b", 0, ALL, -1, "[a]=[1]"},
        {"", 0, ALL, 0, ""},
        {"  \n \n", 0, ALL, 0, ""},
        {"a\t1 b", 0, ALL, 0, "[a\t1]=[b]"},
        {"a 1\r\nb 2\r\n", 0, ALL, 0, "[a]=[1\r];[b]=[2\r]"},
        {"a 1 b 2 c 3", 2, 4, 0, "[b]=[2]"},
        {"a 1 b 2 c 3", 2, 3, 0, ""},
        {"a 1 b 2 c 3", 0, 0, 0, ""},
        {"a 1 b 2 c 3", 9, ALL, 0, ""},
        {"a 1 a 2", 0, ALL, 0, "[a]=[2]"},
        {"\n\nkey   value\n\n", 0, ALL, 0, "[key]=[value]"},
        {"k \t", 0, ALL, 0, "[k]=[]"},
        {"b 1 a 2", 0, ALL, 0, "[a]=[2];[b]=[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        TreeMap m;
        EXPECT_EQ(c.result, m.loadProperties(c.text, c.first, c.last));
        EXPECT_EQ(c.entries, entries(m));
        for (MapConstIter it = m.begin(); !it.isEnd(); ++it) {
            EXPECT_EQ(Core::TYPE_STRING, it.key()->getType());
            EXPECT_EQ(Core::TYPE_STRING, it.value()->getType());
        }
    }
    TreeMap m;
    m.loadProperties("k \t", 0, ALL);
    EXPECT_EQ(Core::String::getEmptyString(), m.getValue(Value("k"))->getObject());
}

TEST(MapTest, LoadsPropertiesFromAFile) {
    char path[] = "/tmp/xq-map-test-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string content = "host\tname localhost\r\nport 9000\n";
    ASSERT_EQ(static_cast<ssize_t>(content.size()), write(fd, content.data(), content.size()));
    close(fd);
    HashMap m;
    EXPECT_EQ(0, m.loadPropertiesFromFile(path));
    EXPECT_EQ(2u, m.size());
    EXPECT_EQ("localhost\r", textOf(*m.getValue(Value("host\tname"))));
    EXPECT_EQ("9000", textOf(*m.getValue(Value("port"))));
    std::remove(path);
    EXPECT_EQ(-1, m.loadPropertiesFromFile(path));
    EXPECT_EQ(2u, m.size());
}

TEST(MapTest, OperationsOfBothClasses) {
    Ref<Map> maps[] = {Ref<Map>(new TreeMap()), Ref<Map>(new HashMap())};
    for (const Ref<Map>& m : maps) {
        SCOPED_TRACE(m->getCommonType().getName());
        EXPECT_TRUE(m->insert(Value(3), Value("c")));
        EXPECT_TRUE(m->insert(Value(1), Value("a")));
        EXPECT_TRUE(m->insert(Value(2), Value("b")));
        EXPECT_FALSE(m->insert(Value(2.0), Value("B")));  // overwrites key and value
        EXPECT_EQ(3u, m->size());
        EXPECT_EQ(Core::TYPE_FLOAT64, m->find(Value(2)).key()->getType());
        EXPECT_EQ("B", textOf(*m->getValue(Value(2))));
        EXPECT_TRUE(m->isExist(Value(1)));
        EXPECT_FALSE(m->isExist(Value(4)));
        EXPECT_EQ(&Map::m_end, m->getValue(Value(4)));
        EXPECT_EQ(&Map::m_end, m->getValueByPos(3));
        EXPECT_TRUE(m->find(Value(4)).isEnd());
        EXPECT_EQ(m->end(), m->find(Value(4)));

        // getValueByPos follows iteration order.
        uint64_t i = 0;
        for (MapIter it = m->begin(); it != m->end(); ++it, ++i) EXPECT_EQ(it.value(), m->getValueByPos(i));
        EXPECT_EQ(3u, i);

        m->find(Value(1)).setValue(Value(100));
        EXPECT_EQ(100, m->getValue(Value(1))->getInt32());
        const Map& cm = *m;
        EXPECT_EQ(100, cm.getValue(Value(1))->getInt32());
        EXPECT_EQ(MapConstIter(m->find(Value(3))), cm.find(Value(3)));

        EXPECT_EQ("c", textOf(m->erase(Value(3))));
        EXPECT_TRUE(m->erase(Value(3)).isNone());
        MapIter end = m->end();
        m->erase(end);
        EXPECT_EQ(2u, m->size());
        for (MapIter it = m->begin(); it != m->end();) m->erase(it);
        EXPECT_EQ(0u, m->size());
        m->insert(Value(1), Value(1));
        m->clear();
        EXPECT_EQ(0u, m->size());
        EXPECT_TRUE(m->begin().isEnd());
    }
    EXPECT_TRUE(TreeMap().isOrdered());
    EXPECT_FALSE(HashMap().isOrdered());
    EXPECT_TRUE(Map::m_end.isNone());
}

TEST(MapTest, TreeMapWalksInKeyOrderBothWays) {
    Ref<TreeMap> m = make<TreeMap>({{Value(3), Value(30)}, {Value(1), Value(10)}, {Value(2), Value(20)}});
    EXPECT_EQ("[1]=[10];[2]=[20];[3]=[30]", entries(*m));
    EXPECT_EQ(30, m->getValueByPos(2)->getInt32());
    MapIter it = m->end();
    --it;
    EXPECT_EQ(3, it.key()->getInt32());
    --it;
    EXPECT_EQ(2, it.key()->getInt32());
    // A foreign iterator erases nothing.
    Ref<Map> other = m->copy();
    MapIter foreign = other->begin();
    m->erase(foreign);
    EXPECT_EQ(3u, m->size());
}

// Stands in for the tuple, which orders itself against maps.
class FakeTuple : public Object {
public:
    const Core::Type& getCommonType() const override { return TYPE; }
    int64_t compare(const Object*) const override { return 7; }
    static const Core::Type TYPE;
};
const Core::Type FakeTuple::TYPE("Tuple");

TEST(MapTest, ComparesBySizeThenEntries) {
    Ref<TreeMap> t12 = make<TreeMap>({{Value(1), Value("a")}, {Value(2), Value("b")}});
    Ref<TreeMap> t13 = make<TreeMap>({{Value(1), Value("a")}, {Value(3), Value("b")}});
    Ref<TreeMap> t12c = make<TreeMap>({{Value(1), Value("a")}, {Value(2), Value("c")}});
    Ref<HashMap> h12 = make<HashMap>({{Value(2), Value("b")}, {Value(1), Value("a")}});
    Ref<HashMap> h12c = make<HashMap>({{Value(2), Value("c")}, {Value(1), Value("a")}});
    Ref<HashMap> h13 = make<HashMap>({{Value(3), Value("b")}, {Value(1), Value("a")}});
    Ref<TreeMap> big = make<TreeMap>({{Value(0), Value(0)}, {Value(1), Value(0)}, {Value(2), Value(0)}});

    EXPECT_EQ(-1, t12->compare(big.get()));
    EXPECT_EQ(1, big->compare(h12.get()));
    EXPECT_LT(t12->compare(t13.get()), 0);  // keys first
    EXPECT_LT(t12->compare(t12c.get()), 0);  // then values
    EXPECT_GT(t12c->compare(t12.get()), 0);
    EXPECT_EQ(0, t12->compare(h12.get()));  // lookup path
    EXPECT_EQ(0, h12->compare(t12.get()));
    EXPECT_LT(h12->compare(h12c.get()), 0);
    // A key without a match: unequal, with opposite signs in the two directions.
    EXPECT_LT(h12->compare(h13.get()), 0);
    EXPECT_GT(h13->compare(h12.get()), 0);

    FakeTuple tuple;
    EXPECT_EQ(-7, t12->compare(&tuple));
    Core::Vector v;
    EXPECT_EQ(t12->Object::compare(&v), t12->compare(&v));
    EXPECT_EQ(t12->Object::compare(nullptr), t12->compare(nullptr));
}

TEST(MapTest, HashIsAnOrderFreeSumOverEntries) {
    Ref<HashMap> h = make<HashMap>({{Value(1), Value(2)}, {Value("k"), Value(true)}});
    Ref<TreeMap> t = make<TreeMap>({{Value("k"), Value(false)}, {Value(1), Value(2)}});
    Core::TComparator<Value> c;
    uint64_t expected = c.hash(Value(1)) + c.hash(Value(2)) + c.hash(Value("k"));
    EXPECT_EQ(expected, h->hash(0));
    EXPECT_EQ(expected, h->hash(12345));
    EXPECT_EQ(expected, t->hash(0));
    EXPECT_EQ(0u, make<TreeMap>({{Value(true), Value()}})->hash(0));
}

TEST(MapTest, CopySharesKeysAndValues) {
    Ref<Core::String> s(new Core::String("v"));
    Ref<Map> maps[] = {make<TreeMap>({{Value(1), Value(s)}}), make<HashMap>({{Value(1), Value(s)}})};
    for (const Ref<Map>& m : maps) {
        int64_t before = s->getRefCount();
        Ref<Map> copy = m->copy();
        EXPECT_EQ(before + 1, s->getRefCount());
        EXPECT_STREQ(m->getCommonType().getName(), copy->getCommonType().getName());
        EXPECT_EQ(0, m->compare(copy.get()));
        Ref<Object> clone = m->clone();
        EXPECT_EQ(before + 1, s->getRefCount());
        EXPECT_EQ(0, m->compare(clone.get()));
    }
    for (const char* name : {"HashMap", "TreeMap"}) {
        Ref<Object> o = Core::Factory::create(name);
        ASSERT_TRUE(o) << name;
        EXPECT_EQ(0u, dynamic_cast<Map&>(*o).size());
    }
}

TEST(MapTest, TextFormNestsObjects) {
    Ref<Core::Vector> inner(new Core::Vector());
    inner->insert(Value(5));
    Ref<TreeMap> m = make<TreeMap>({{Value(1), Value("a")},
                                    {Value(2), Value(inner)},
                                    {Value(3), Value(static_cast<Object*>(nullptr))}});
    std::ostringstream out;
    m->streamOut(out, Core::FORMAT_COMPACT, 1);
    EXPECT_EQ(
        "\t<TreeMap>\n"
        "\t\t<pair>\n"
        "\t\t\t<key type=\"int32\"> 1 </key>\n"
        "\t\t\t<value type=\"string\"> a </value>\n"
        "\t\t</pair>\n"
        "\t\t<pair>\n"
        "\t\t\t<key type=\"int32\"> 2 </key>\n"
        "\t\t\t<value type=\"Vector\">\n"
        "\t\t\t\t<Vector>\n"
        "\t\t\t\t\t<value type=\"int32\"> 5 </value>\n"
        "\t\t\t\t</Vector>\n"
        "\t\t\t</value>\n"
        "\t\t</pair>\n"
        "\t\t<pair>\n"
        "\t\t\t<key type=\"int32\"> 3 </key>\n"
        "\t\t\t<value type=\"NULL\"/>\n"
        "\t\t</pair>\n"
        "\t</TreeMap>",
        out.str());

    Ref<HashMap> objectKey = make<HashMap>({{Value(inner), Value()}});
    std::ostringstream keyOut;
    objectKey->streamOut(keyOut, Core::FORMAT_COMPACT, 0);
    EXPECT_EQ(
        "<HashMap>\n"
        "\t<pair>\n"
        "\t\t<key type=\"Vector\">\n"
        "\t\t\t<Vector>\n"
        "\t\t\t\t<value type=\"int32\"> 5 </value>\n"
        "\t\t\t</Vector>\n"
        "\t\t</key>\n"
        "\t\t<value type=\"none\">  </value>\n"
        "\t</pair>\n"
        "</HashMap>",
        keyOut.str());
    EXPECT_EQ("<TreeMap>\n</TreeMap>", [] {
        std::ostringstream o;
        TreeMap().streamOut(o, Core::FORMAT_COMPACT, 0);
        return o.str();
    }());
}

}  // namespace

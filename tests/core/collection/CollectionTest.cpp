#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "core/collection/HashSet.h"
#include "core/collection/Pair.h"
#include "core/collection/TreeMap.h"
#include "core/collection/TreeSet.h"
#include "core/collection/Vector.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/String.h"
#include "core/lang/StringValue.h"

namespace {

using Core::Collection;
using Core::CollectionConstIter;
using Core::CollectionIter;
using Core::HashSet;
using Core::Object;
using Core::Pair;
using Core::Ref;
using Core::TreeSet;
using Core::Value;
using Core::Vector;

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

std::string text(const Object& object, int indent = 0) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, indent);
    return out.str();
}

std::string header(const std::string& name) {
    std::string h("\x10\0\0\0", 4);
    h += static_cast<char>(name.size() + 1);
    h += name;
    h += '\0';
    return h;
}

const std::string END("\x11", 1);
const std::string INT32_1("\x04\0\0\0\x01", 5);
const std::string INT32_2("\x04\0\0\0\x02", 5);

template <class C>
Ref<C> make(std::initializer_list<Value> values) {
    Ref<C> c(new C());
    for (const Value& v : values) c->insert(v);
    return c;
}

std::string elements(const Collection& c) {
    std::string s;
    for (CollectionConstIter it = c.begin(); !it.isEnd(); ++it) {
        Core::StringValue t;
        it->asString(t, true);
        s += (s.empty() ? "" : ",") + t.str();
    }
    return s;
}

TEST(CollectionTest, EncodesHeaderElementsInOrderAndEnd) {
    EXPECT_EQ(header("Vector") + INT32_2 + INT32_1 + INT32_2 + END,
              encode(*make<Vector>({Value(2), Value(1), Value(2)})));
    EXPECT_EQ(header("TreeSet") + END, encode(TreeSet()));
    EXPECT_EQ(header("TreeSet") + INT32_1 + INT32_2 + END, encode(*make<TreeSet>({Value(2), Value(1)})));
    EXPECT_EQ(std::string("\x10\0\0\0\x07Vector\0\x11", 13), encode(Vector()));
    EXPECT_EQ(header("Pair") + INT32_1 + std::string(1, '\0') + END,
              encode(Pair(Value(1), Value())));
}

// Every class through the generic reader (Value -> factory -> deserialize),
// with a nested object, text and scalars.
TEST(CollectionTest, RoundTripsThroughTheTaggedEncoding) {
    Ref<Core::TreeMap> nested(new Core::TreeMap());
    nested->insert(Value("k"), Value(1.5));
    Ref<Object> objects[] = {
        make<Vector>({Value(7), Value("text"), Value(nested), Value(), Value(7), Value(true)}),
        make<HashSet>({Value(7), Value("text"), Value(nested), Value(-3L), Value(2.25)}),
        // A scalar compared with an object is below it in both orders, so a
        // tree holds either kind, not both.
        make<TreeSet>({Value(7), Value(-3L), Value(2.25), Value(0u)}),
        make<TreeSet>({Value("text"), Value(nested), Value("abc")}),
        Ref<Object>(new Pair(Value("key"), Value(nested))),
        Ref<Object>(new Pair()),
    };
    for (const Ref<Object>& original : objects) {
        SCOPED_TRACE(original->getCommonType().getName());
        std::string bytes = encode(*original);
        Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
        Value read;
        ASSERT_EQ(0, read.deserialize(d, true));
        EXPECT_EQ(bytes.size(), d.getPosition());
        ASSERT_NE(nullptr, read.getObject());
        EXPECT_STREQ(original->getCommonType().getName(), read.getObject()->getCommonType().getName());
        EXPECT_EQ(bytes, encode(*read.getObject()));
        Ref<Object> clone = original->clone();
        ASSERT_TRUE(clone);
        EXPECT_EQ(0, original->compare(clone.get()));
    }
}

TEST(CollectionTest, NullObjectElementReadsBackAsNone) {
    Ref<Vector> v = make<Vector>({Value(static_cast<Object*>(nullptr))});
    Vector read;
    ASSERT_EQ(0, decodeInto(read, encode(*v)));
    ASSERT_EQ(1u, read.size());
    EXPECT_TRUE(read.getValueByPos(0)->isNone());
}

TEST(CollectionTest, ReadingAddsToWhatIsHeld) {
    std::string bytes = header("HashSet") + INT32_1 + INT32_2 + INT32_1 + END;
    HashSet set;
    set.insert(Value(5));
    ASSERT_EQ(0, decodeInto(set, bytes));
    EXPECT_EQ(3u, set.size());  // the repeated 1 is one element

    Vector v;
    v.insert(Value(5));
    ASSERT_EQ(0, decodeInto(v, header("Vector") + INT32_1 + INT32_1 + END));
    EXPECT_EQ("5,1,1", elements(v));
}

// Malformed input fails the read; what was read before the fault stays, and
// a length beyond the given bytes is never followed.
TEST(CollectionTest, RejectsMalformedInput) {
    const std::string hugeString("\x0e\x7f\xff\xff\xff" "ab", 7);
    const std::string shortString("\x0e\0\0\0\x09" "abc", 8);
    struct Case {
        const char* name;
        std::function<Ref<Collection>()> make;
        std::string bytes;
        uint64_t keptElements;
    } cases[] = {
        {"other type name", [] { return Ref<Collection>(new HashSet()); }, header("TreeSet") + INT32_1 + END, 0},
        {"name is a prefix", [] { return Ref<Collection>(new Vector()); }, header("Vec") + END, 0},
        {"not an object", [] { return Ref<Collection>(new Vector()); }, INT32_1, 0},
        {"missing object", [] { return Ref<Collection>(new Vector()); }, END, 0},
        {"empty input", [] { return Ref<Collection>(new TreeSet()); }, "", 0},
        {"name length past the end", [] { return Ref<Collection>(new Vector()); },
         std::string("\x10\x7f\xff\xff\xffVector", 11), 0},
        {"no end", [] { return Ref<Collection>(new Vector()); }, header("Vector") + INT32_1, 1},
        {"string length past the end", [] { return Ref<Collection>(new Vector()); },
         header("Vector") + INT32_1 + hugeString + END, 1},
        {"string shorter than its length", [] { return Ref<Collection>(new TreeSet()); },
         header("TreeSet") + INT32_2 + shortString, 1},
        {"cut scalar", [] { return Ref<Collection>(new HashSet()); },
         header("HashSet") + INT32_1 + std::string("\x04\0\0", 3), 1},
        {"unknown tag", [] { return Ref<Collection>(new Vector()); },
         header("Vector") + std::string("\x2a", 1) + END, 0},
        {"unknown nested type", [] { return Ref<Collection>(new Vector()); },
         header("Vector") + header("NoSuchType") + END + END, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Collection> target = c.make();
        EXPECT_EQ(-1, decodeInto(*target, c.bytes));
        EXPECT_EQ(c.keptElements, target->size());
    }
    Pair pair;
    EXPECT_EQ(-1, decodeInto(pair, header("Pair") + INT32_1 + END));
    EXPECT_EQ(-1, decodeInto(pair, header("Vector") + INT32_1 + INT32_1 + END));
}

TEST(CollectionTest, VectorKeepsOrderAndDuplicates) {
    Vector v;
    EXPECT_TRUE(v.insert(Value(3)));
    EXPECT_TRUE(v.insert(Value(1)));
    v.pushBack(Value(3));
    EXPECT_EQ("3,1,3", elements(v));
    EXPECT_TRUE(v.isOrdered());
    EXPECT_TRUE(v.isExist(Value(1)));
    EXPECT_TRUE(v.isExist(Value(1.0)));  // numeric kinds compare by value
    EXPECT_FALSE(v.isExist(Value(2)));
    EXPECT_EQ(&Collection::m_end, v.getValue(Value(2)));
    EXPECT_EQ(v.getValueByPos(0), v.getValue(Value(3)));  // the first equal one
    EXPECT_EQ(&Collection::m_end, v.getValueByPos(3));
    EXPECT_EQ(3, v.front()->getInt32());
    EXPECT_EQ(3, v.back()->getInt32());

    EXPECT_EQ(3, v.erase(Value(3)).getInt32());
    EXPECT_EQ("1,3", elements(v));
    EXPECT_TRUE(v.erase(Value(9)).isNone());
    EXPECT_EQ(3, v.popBack().getInt32());
    EXPECT_EQ(1, v.popBack().getInt32());
    EXPECT_TRUE(v.popBack().isNone());
    EXPECT_EQ(&Collection::m_end, v.front());
    EXPECT_EQ(&Collection::m_end, v.back());
    EXPECT_TRUE(Collection::m_end.isNone());
}

TEST(CollectionTest, TreeSetOrdersAndOverwrites) {
    TreeSet s;
    EXPECT_TRUE(s.insert(Value(5)));
    EXPECT_TRUE(s.insert(Value(1)));
    EXPECT_TRUE(s.insert(Value(3)));
    EXPECT_FALSE(s.insert(Value(3.0)));  // equal: the stored element is replaced
    EXPECT_EQ(Core::TYPE_FLOAT64, s.getValue(Value(3))->getType());
    EXPECT_EQ("1,3,5", elements(s));
    EXPECT_EQ(5, s.getValueByPos(2)->getInt32());
    EXPECT_EQ(&Collection::m_end, s.getValueByPos(3));
    EXPECT_EQ(1, s.front()->getInt32());
    EXPECT_EQ(5, s.back()->getInt32());
    EXPECT_EQ(1, s.popFront().getInt32());
    EXPECT_EQ(5, s.popBack().getInt32());
    EXPECT_EQ(3, s.erase(Value(3)).getInt32());
    EXPECT_TRUE(s.erase(Value(3)).isNone());
    EXPECT_TRUE(s.popFront().isNone());
    EXPECT_TRUE(s.popBack().isNone());
    EXPECT_EQ(&Collection::m_end, s.front());
}

TEST(CollectionTest, HashSetFrontAndBackFollowIterationOrder) {
    HashSet s;
    EXPECT_EQ(&Collection::m_end, s.front());
    EXPECT_EQ(&Collection::m_end, s.back());
    EXPECT_TRUE(s.popBack().isNone());
    EXPECT_TRUE(s.popFront().isNone());
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(s.insert(Value(i)));
    EXPECT_FALSE(s.insert(Value(4)));
    EXPECT_FALSE(s.isOrdered());

    std::string order = elements(s);
    EXPECT_EQ(s.getValueByPos(0), s.front());
    EXPECT_EQ(s.getValueByPos(9), s.back());
    EXPECT_EQ(&Collection::m_end, s.getValueByPos(10));
    Value first = *s.front();
    Value last = *s.back();
    EXPECT_EQ(0, s.popFront().compare(first));
    EXPECT_EQ(0, s.popBack().compare(last));
    EXPECT_EQ(8u, s.size());
    EXPECT_FALSE(s.isExist(first));
    EXPECT_FALSE(s.isExist(last));
    s.clear();
    EXPECT_EQ(0u, s.size());
    EXPECT_EQ(0u, s.getContainer().capacity());
}

// Walk and erase through the generic interface: erase leaves the iterator at
// the following element; the end position erases nothing.
TEST(CollectionTest, EraseThroughIteratorsOfEveryClass) {
    Ref<Collection> all[] = {make<Vector>({Value(1), Value(2), Value(3), Value(4)}),
                             make<TreeSet>({Value(1), Value(2), Value(3), Value(4)}),
                             make<HashSet>({Value(1), Value(2), Value(3), Value(4)})};
    for (const Ref<Collection>& c : all) {
        SCOPED_TRACE(c->getCommonType().getName());
        CollectionIter end = c->end();
        c->erase(end);
        EXPECT_EQ(4u, c->size());
        for (CollectionIter it = c->begin(); it != c->end();) {
            if (it->getInt32() % 2 == 0)
                c->erase(it);
            else
                ++it;
        }
        EXPECT_EQ(2u, c->size());
        EXPECT_TRUE(c->isExist(Value(1)));
        EXPECT_TRUE(c->isExist(Value(3)));
        // An iterator of another collection is not this one's to erase.
        Ref<Collection> other = c->copy();
        CollectionIter foreign = other->find(Value(1));
        c->erase(foreign);
        EXPECT_EQ(2u, c->size());
    }
}

TEST(CollectionTest, IteratorsCompareByPositionAndWriteInPlace) {
    Ref<Vector> v = make<Vector>({Value(1), Value(2)});
    CollectionIter a = v->begin();
    CollectionIter b = a;
    ++b;
    EXPECT_NE(a, b);
    --b;
    EXPECT_EQ(a, b);
    CollectionConstIter c = a;
    EXPECT_EQ(1, c->getInt32());
    a.setValue(Value(10));
    EXPECT_EQ(10, c->getInt32());
    EXPECT_EQ(v->find(Value(2)), ++CollectionIter(v->begin()));
    EXPECT_TRUE(v->find(Value(5)).isEnd());
    EXPECT_EQ(v->end(), v->find(Value(5)));
    CollectionIter past = v->end();
    --past;
    EXPECT_EQ(2, past->getInt32());

    Ref<HashSet> h = make<HashSet>({Value(1), Value(2)});
    CollectionIter it = h->begin();
    CollectionIter same = it;
    --same;  // no backward step in a hash set
    EXPECT_EQ(it, same);
    const HashSet& ch = *h;
    EXPECT_EQ(CollectionConstIter(h->find(Value(2))), ch.find(Value(2)));
}

TEST(CollectionTest, ComparesBySizeThenElements) {
    Ref<Vector> v12 = make<Vector>({Value(1), Value(2)});
    Ref<Vector> v13 = make<Vector>({Value(1), Value(3)});
    Ref<Vector> v21 = make<Vector>({Value(2), Value(1)});
    Ref<Vector> v9 = make<Vector>({Value(9)});
    Ref<HashSet> h12 = make<HashSet>({Value(2), Value(1)});
    Ref<HashSet> h13 = make<HashSet>({Value(1), Value(3)});
    Ref<TreeSet> t21 = make<TreeSet>({Value(2), Value(1)});

    EXPECT_EQ(1, v12->compare(v9.get()));  // size difference, whatever the elements
    EXPECT_EQ(-1, v9->compare(v12.get()));
    EXPECT_EQ(-3, Vector().compare(make<HashSet>({Value(1), Value(2), Value(3)}).get()));
    EXPECT_LT(v12->compare(v13.get()), 0);  // ordered: in step
    EXPECT_GT(v21->compare(v12.get()), 0);
    EXPECT_EQ(0, v12->compare(t21.get()));  // a vector and a tree set are both ordered
    EXPECT_EQ(0, v21->compare(h12.get()));  // lookup path: order does not matter
    EXPECT_EQ(0, h12->compare(v21.get()));
    // Unmatched elements: unequal, with opposite signs in the two directions.
    EXPECT_LT(h12->compare(h13.get()), 0);
    EXPECT_GT(h13->compare(h12.get()), 0);
    EXPECT_GT(v13->compare(h12.get()), 0);
    EXPECT_LT(h12->compare(v13.get()), 0);
    // Other objects: the root object's order by class name.
    Pair p;
    EXPECT_EQ(v12->Object::compare(&p), v12->compare(&p));
    EXPECT_EQ(v12->Object::compare(nullptr), v12->compare(nullptr));
}

TEST(CollectionTest, HashIsAnOrderFreeSumOfElementHashes) {
    EXPECT_EQ(0u, make<Vector>({Value(true), Value(false), Value()})->hash(99));
    uint64_t h = make<Vector>({Value(1), Value(2)})->hash(0);
    EXPECT_NE(0u, h);
    EXPECT_EQ(h, make<Vector>({Value(2), Value(1)})->hash(0));
    EXPECT_EQ(h, make<HashSet>({Value(2), Value(1)})->hash(7));
    EXPECT_EQ(h, make<TreeSet>({Value(1), Value(2)})->hash(0));
    EXPECT_EQ(Core::TComparator<Value>::hash(Value(1)) + Core::TComparator<Value>::hash(Value(2)), h);
}

TEST(CollectionTest, CopySharesElementsAndCloneDoesNot) {
    Ref<Core::String> s(new Core::String("shared"));
    Ref<Collection> all[] = {make<Vector>({Value(s), Value(1)}), make<TreeSet>({Value(s), Value("b")}),
                             make<HashSet>({Value(s), Value(1)})};
    for (const Ref<Collection>& c : all) {
        SCOPED_TRACE(c->getCommonType().getName());
        int64_t before = s->getRefCount();
        Ref<Collection> copy = c->copy();
        EXPECT_EQ(before + 1, s->getRefCount());
        EXPECT_STREQ(c->getCommonType().getName(), copy->getCommonType().getName());
        EXPECT_EQ(encode(*c), encode(*copy));
        Ref<Object> clone = c->clone();
        EXPECT_EQ(before + 1, s->getRefCount());
        EXPECT_EQ(0, c->compare(clone.get()));
    }
}

TEST(CollectionTest, FactoryCreatesEmptyInstances) {
    for (const char* name : {"Vector", "HashSet", "TreeSet"}) {
        Ref<Object> o = Core::Factory::create(name);
        ASSERT_TRUE(o) << name;
        EXPECT_STREQ(name, o->getCommonType().getName());
        auto* c = dynamic_cast<Collection*>(o.get());
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(0u, c->size());
    }
    Ref<Object> p = Core::Factory::create("Pair");
    ASSERT_TRUE(p);
    EXPECT_TRUE(static_cast<Pair*>(p.get())->getFirst().isNone());
    EXPECT_TRUE(static_cast<Pair*>(p.get())->getSecond().isNone());
}

TEST(CollectionTest, TextFormNestsObjectsAndNamesTypes) {
    Ref<Vector> inner = make<Vector>({Value(2)});
    Ref<Vector> v = make<Vector>({Value(1), Value("a"), Value(inner), Value(static_cast<Object*>(nullptr))});
    EXPECT_EQ(
        "\t<Vector>\n"
        "\t\t<value type=\"int32\"> 1 </value>\n"
        "\t\t<value type=\"string\"> a </value>\n"
        "\t\t<value type=\"Vector\">\n"
        "\t\t\t<Vector>\n"
        "\t\t\t\t<value type=\"int32\"> 2 </value>\n"
        "\t\t\t</Vector>\n"
        "\t\t</value>\n"
        "\t\t<value type=\"NULL\"/>\n"
        "\t</Vector>",
        text(*v, 1));
    EXPECT_EQ("<TreeSet>\n</TreeSet>", text(TreeSet()));

    EXPECT_EQ(
        "<Pair>\n"
        "\t<key type=\"string\"> k </key>\n"
        "\t<value type=\"Vector\">\n"
        "\t\t<Vector>\n"
        "\t\t\t<value type=\"int32\"> 2 </value>\n"
        "\t\t</Vector>\n"
        "\t</value>\n"
        "</Pair>",
        text(Pair(Value("k"), Value(inner))));
    EXPECT_EQ("<Pair>\n\t<key type=\"NULL\"/>\n\t<value type=\"none\">  </value>\n</Pair>",
              text(Pair(Value(static_cast<Object*>(nullptr)), Value())));
}

TEST(CollectionTest, PairComparesAndHashesByItsValues) {
    Pair a(Value(1), Value("x"));
    Pair b(Value(1), Value("y"));
    Pair c(Value(2), Value("a"));
    EXPECT_LT(a.compare(&b), 0);
    EXPECT_GT(b.compare(&a), 0);
    EXPECT_LT(b.compare(&c), 0);
    EXPECT_EQ(0, a.compare(&a));
    Vector v;
    EXPECT_EQ(a.Object::compare(&v), a.compare(&v));

    EXPECT_EQ(Value(1).hashScalar(5), a.hash(5));
    EXPECT_EQ(a.hash(5), b.hash(5));  // the second value does not count
    EXPECT_EQ(5u, Pair(Value(true), Value(1)).hash(5));
    EXPECT_EQ(5u, Pair().hash(5));
    Ref<Core::String> s(new Core::String("k"));
    EXPECT_EQ(s->hash(3), Pair(Value(s), Value()).hash(3));
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"

namespace {

using Core::Ref;

// A small registered class with two members, written in the tagged form.
class Point : public Core::Object {
public:
    Point() = default;
    Point(int32_t x, int32_t y) : m_x(x), m_y(y) {}
    const Core::Type& getCommonType() const override { return TYPE; }
    int64_t compare(const Core::Object* other) const override {
        auto p = dynamic_cast<const Point*>(other);
        if (!p) return Object::compare(other);
        if (m_x != p->m_x) return m_x < p->m_x ? -1 : 1;
        return m_y < p->m_y ? -1 : (m_y > p->m_y ? 1 : 0);
    }
    void serialize(Core::Encoder& e) const override {
        e.writeObjectHeader(TYPE.getName());
        e.writeInt32(m_x);
        e.writeInt32(m_y);
        e.writeEnd();
    }
    int32_t deserialize(Core::Decoder& d) override {
        const char* name = nullptr;
        if (d.readObjectHeader(name) != 0) return -1;
        if (name && TYPE != Core::Type(name)) return -1;
        if (d.readInt32(m_x) != 0 || d.readInt32(m_y) != 0) return -1;
        return d.decodeSequenceEnd();
    }
    int32_t m_x = 0;
    int32_t m_y = 0;
    static const Core::Type TYPE;
    static const Core::TClass<Point> CLASS;
};
const Core::Type Point::TYPE("TestPoint");
const Core::TClass<Point> Point::CLASS(Point::TYPE);

// Not registered: clone cannot recreate it.
class Plain : public Core::Object {};
class Other : public Core::Object {};

struct Tracked : Core::Object {
    explicit Tracked(bool* deleted) : m_deleted(deleted) {}
    ~Tracked() override { *m_deleted = true; }
    bool* m_deleted;
};

TEST(ObjectTest, ReferenceCounting) {
    bool deleted = false;
    {
        Ref<Tracked> a(new Tracked(&deleted));
        EXPECT_EQ(a->getRefCount(), 1);
        {
            Ref<Tracked> b = a;
            EXPECT_EQ(a->getRefCount(), 2);
            Ref<Tracked> c = std::move(b);
            EXPECT_EQ(a->getRefCount(), 2);
            EXPECT_TRUE(b.isNull());
        }
        EXPECT_EQ(a->getRefCount(), 1);
        a = a;  // self-assignment keeps the object
        EXPECT_FALSE(deleted);
        EXPECT_EQ(a->getRefCount(), 1);
    }
    EXPECT_TRUE(deleted);
}

TEST(ObjectTest, CompareByRuntimeTypeName) {
    Ref<Plain> p1(new Plain()), p2(new Plain());
    Ref<Other> o(new Other());
    EXPECT_EQ(p1->compare(p2.get()), 0);
    int expected = std::strcmp(p1->getTypeName(), o->getTypeName());
    int64_t got = p1->compare(o.get());
    EXPECT_EQ(got < 0, expected < 0);
    EXPECT_EQ(got > 0, expected > 0);
    EXPECT_EQ(p1->hash(1234), 1234u);
}

TEST(ObjectTest, CloneThroughRegistry) {
    Ref<Plain> plain(new Plain());
    EXPECT_TRUE(plain->clone().isNull());

    Ref<Point> p(new Point(3, -4));
    Ref<Core::Object> copy = p->clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), p.get());
    EXPECT_EQ(copy->getRefCount(), 1);
    EXPECT_EQ(copy->compare(p.get()), 0);
    EXPECT_EQ(Core::Factory::create("NoSuchClass").get(), nullptr);
}

TEST(ObjectTest, LaterRegistrationReplacesEarlier) {
    struct A : Core::Object {};
    struct B : Core::Object {};
    static const Core::Type type("TestDuplicate");
    static const Core::TClass<A> first(type);
    static const Core::TClass<B> second(type);
    Ref<Core::Object> made = Core::Factory::create("TestDuplicate");
    ASSERT_TRUE(made);
    EXPECT_NE(dynamic_cast<B*>(made.get()), nullptr);
}

// The registry map by name: every registered type to its class, the core's
// own among them, and the same classes that create uses.
TEST(ObjectTest, GetFactoryGivesTheRegistryMap) {
    Core::THashMap<Core::Type, const Core::Class*> map = Core::Factory::getFactory();
    EXPECT_EQ(map.size(), Core::Factory::size());
    for (const char* name : {"TestPoint", "WorkerPool", "HashMap", "TreeSet", "Exception"}) {
        const Core::Class* const* found = map.find(Core::Type(name));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(*found, Core::Factory::lookup(name)) << name;
    }
    EXPECT_EQ(map.find(Core::Type("NoSuchClass")), nullptr);
}

// A plug-in loaded at run time registers its classes while other threads are
// decoding: lookups must stay consistent throughout.
TEST(ObjectTest, RegistrationWhileLookingUp) {
    struct Late : Core::Object {};
    static std::vector<std::string> names;
    static std::vector<Core::Type> types;
    static std::vector<Core::TClass<Late>*> classes;
    for (int i = 0; i < 500; ++i) names.push_back("TestLate" + std::to_string(i));
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            ASSERT_TRUE(Core::Factory::create("TestPoint"));
            EXPECT_FALSE(Core::Factory::create("NoSuchClass"));
        }
    });
    types.reserve(names.size());
    for (const std::string& n : names) {
        types.emplace_back(n.c_str());
        classes.push_back(new Core::TClass<Late>(types.back()));
    }
    done = true;
    reader.join();
    for (const std::string& n : names) EXPECT_TRUE(Core::Factory::create(n.c_str())) << n;
}

TEST(ObjectTest, TRefOrdersNullFirstAndByContent) {
    using C = Core::TComparator<Core::TRef<Point>>;
    Core::TRef<Point> null;
    Core::TRef<Point> a(new Point(1, 2)), b(new Point(1, 2)), c(new Point(2, 0));
    EXPECT_LT(C::compare(null, a), 0);
    EXPECT_GT(C::compare(a, null), 0);
    EXPECT_EQ(C::compare(a, b), 0);
    EXPECT_LT(C::compare(a, c), 0);
    EXPECT_EQ(C::hash(null), 0u);
}

// A borrowed key finds and removes by content and leaves every count as it
// found it, the caller's and the map's.
TEST(ObjectTest, BorrowedKeyFindsAndRemovesWithoutCounting) {
    Core::TMap<Core::TRef<Point>, int> map;
    Core::TRef<Point> stored(new Point(1, 2));
    map.insert(stored, 7);
    Ref<Point> probe(new Point(1, 2));
    {
        const Core::Borrowed<Core::TRef<Point>> key(probe.get());
        ASSERT_NE(map.find(key), nullptr);
        EXPECT_EQ(*map.find(key), 7);
        EXPECT_EQ(probe->getRefCount(), 1);
        EXPECT_EQ(key.get().get(), probe.get());
        EXPECT_TRUE(map.erase(key));
    }
    EXPECT_EQ(probe->getRefCount(), 1);
    EXPECT_EQ(stored->getRefCount(), 1);
    EXPECT_EQ(map.find(Core::Borrowed<Core::TRef<Point>>(probe.get())), nullptr);
}

TEST(ObjectTest, RootDump) {
    Ref<Plain> p(new Plain());
    std::ostringstream out;
    p->streamOut(out, Core::FORMAT_COMPACT, 1);
    EXPECT_EQ(out.str(), std::string("\t<Object>\n\t\t<type> ") + p->getTypeName() +
                             " </type>\n\t\t<ref_count> 1 </ref_count>\n\t</Object>");
}

TEST(ObjectTest, TypeHashIsLookup3OfName) {
    Core::Type t("Tuple");
    Core::Type u("Tuple");
    EXPECT_EQ(t, u);
    EXPECT_EQ(t.hash(), u.hash());
    EXPECT_NE(t.hash(), Core::Type("Tuplf").hash());
}

}  // namespace

#include <gtest/gtest.h>

#include "core/lang/Blob.h"
#include "core/lang/Cast.h"
#include "core/lang/DateTime.h"
#include "core/lang/Object.h"
#include "core/lang/String.h"
#include "core/lang/Value.h"

namespace {

class Base : public Core::Object {};
class Derived : public Base {};
class Unrelated : public Core::Object {};
class Sealed final : public Core::Object {};

// Object is its second base: a cast must move the pointer.
class Other {
public:
    virtual ~Other() = default;
    int m_other = 0;
};
class Both : public Other, public Core::Object {};

class MyString : public Core::String {};
class MyBlob : public Core::Blob {};
class MyDateTime : public Core::DateTime {};

TEST(CastTest, FastCastAgreesWithDynamicCast) {
    Core::Ref<Base> base(new Base());
    Core::Ref<Derived> derived(new Derived());
    Core::Ref<Unrelated> unrelated(new Unrelated());
    Core::Ref<Both> both(new Both());
    Core::Object* objects[] = {base.get(), derived.get(), unrelated.get(), both.get(), nullptr};
    for (Core::Object* object : objects) {
        EXPECT_EQ(Core::fastCast<Base>(object), dynamic_cast<Base*>(object));
        EXPECT_EQ(Core::fastCast<Derived>(object), dynamic_cast<Derived*>(object));
        EXPECT_EQ(Core::fastCast<Both>(object), dynamic_cast<Both*>(object));
        const Core::Object* constant = object;
        EXPECT_EQ(Core::fastCast<const Base>(constant), dynamic_cast<const Base*>(constant));
    }
    Core::Object* asObject = both.get();
    EXPECT_NE(static_cast<void*>(asObject), static_cast<void*>(both.get()));
    EXPECT_EQ(Core::fastCast<Both>(asObject), both.get());
}

TEST(CastTest, CastLikeExactlyAndFinalCast) {
    Core::Ref<Base> base(new Base());
    Core::Ref<Derived> derived(new Derived());
    Core::Ref<Unrelated> unrelated(new Unrelated());
    Core::Ref<Sealed> sealed(new Sealed());
    // Of the comparing object's class, of a class derived from it or from a
    // sibling, of another tree.
    auto like = [](const Base* self, const Core::Object* other) { return Core::castLike(self, other); };
    EXPECT_EQ(like(base.get(), base.get()), base.get());
    EXPECT_EQ(like(base.get(), derived.get()), derived.get());
    EXPECT_EQ(like(derived.get(), base.get()), base.get());
    EXPECT_EQ(like(base.get(), unrelated.get()), nullptr);
    EXPECT_EQ(like(base.get(), nullptr), nullptr);

    EXPECT_TRUE(Core::isExactly<Base>(base.get()));
    EXPECT_FALSE(Core::isExactly<Base>(derived.get()));
    EXPECT_FALSE(Core::isExactly<Base>(static_cast<Core::Object*>(nullptr)));

    Core::Object* asObject = sealed.get();
    EXPECT_EQ(Core::finalCast<Sealed>(asObject), sealed.get());
    EXPECT_EQ(Core::finalCast<Sealed>(static_cast<Core::Object*>(base.get())), nullptr);
    EXPECT_EQ(Core::finalCast<Sealed>(static_cast<Core::Object*>(nullptr)), nullptr);
}

// A value's kind is remembered by class: asking twice, and for classes
// derived from the value classes, gives what the class tree says.
TEST(CastTest, ValueKindsOfObjectsByClassAndAgain) {
    const struct {
        Core::Ref<Core::Object> object;
        int32_t type;
    } cases[] = {
        {Core::Ref<Core::Object>(new Core::Blob("ab", 2)), Core::TYPE_BLOB},
        {Core::Ref<Core::Object>(new MyBlob()), Core::TYPE_BLOB},
        {Core::Ref<Core::Object>(new Core::String("ab")), Core::TYPE_STRING},
        {Core::Ref<Core::Object>(new MyString()), Core::TYPE_STRING},
        {Core::Ref<Core::Object>(new Core::DateTime()), Core::TYPE_DATE_TIME},
        {Core::Ref<Core::Object>(new MyDateTime()), Core::TYPE_DATE_TIME},
        {Core::Ref<Core::Object>(new Base()), Core::TYPE_OBJECT},
        {Core::Ref<Core::Object>(new Both()), Core::TYPE_OBJECT},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            Core::Value value(c.object.get());
            EXPECT_EQ(value.getType(), c.type) << c.object->getTypeName() << " round " << round;
            EXPECT_EQ(value.getObject(), c.object.get());
        }
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/operation/GetOptions.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/operation/TakeOptions.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/SpaceRequest.h"
#include "core/collection/ResultList.h"
#include "core/collection/TupleList.h"
#include "core/model/ObjectHandler.h"
#include "tests/support/SpaceMember.h"

namespace {

using Core::Ref;
using SpaceTest::SpaceMember;
typedef Ref<Core::Exception> Err;

// One member seeding the space through the space object: the owner's own
// answers to the keyed operations.
class OneMemberSpaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        member = new SpaceMember();
        const uint16_t port = SpaceMember::freePort();
        failure = member->start("a", port, {port});
    }
    static void TearDownTestSuite() {
        delete member;
        member = nullptr;
    }
    void SetUp() override { ASSERT_EQ("", failure); }

    Space* space() { return member->space(); }
    Ref<Core::Tuple> tuple(int64_t k, int64_t v, const char* text = nullptr) { return member->tuple(k, v, text); }
    static std::string code(const Err& err) { return err ? err->getRootCause().str() : std::string(); }
    static int64_t v(Core::Tuple* t) { return t ? t->getValueByName("v").getInt64() : -1; }
    int64_t stored(int64_t k) {
        Ref<Core::Tuple> out;
        Err err = space()->get(out, member->key(k).get(), nullptr);
        return err ? -1 : v(out.get());
    }
    void put(int64_t k, int64_t value) {
        PutOptions o;
        Ref<Core::Tuple> old;
        Err err = space()->put(old, tuple(k, value).get(), nullptr, o);
        ASSERT_FALSE(err) << err->toString();
    }

    static SpaceMember* member;
    static std::string failure;
};

SpaceMember* OneMemberSpaceTest::member = nullptr;
std::string OneMemberSpaceTest::failure;

TEST_F(OneMemberSpaceTest, PutGetTakeRoundTrip) {
    PutOptions o;
    Ref<Core::Tuple> old;
    ASSERT_FALSE(space()->put(old, tuple(1, 10).get(), nullptr, o));
    EXPECT_FALSE(old);
    ASSERT_FALSE(space()->put(old, tuple(1, 11).get(), nullptr, o));
    EXPECT_EQ(10, v(old.get()));
    EXPECT_EQ(11, stored(1));
    Ref<Core::Tuple> out;
    EXPECT_EQ("entry_not_found", code(space()->get(out, member->key(2).get(), nullptr)));
    EXPECT_FALSE(out);
    TakeOptions to;
    ASSERT_FALSE(space()->take(out, member->key(1).get(), nullptr, to));
    EXPECT_EQ(11, v(out.get()));
    EXPECT_EQ(-1, stored(1));
    EXPECT_EQ("entry_not_found", code(space()->take(out, member->key(1).get(), nullptr, to)));
}

// Old tuple given or not, against nothing stored, an equal or a different
// tuple; a refusal carries the stored tuple, readable.
TEST_F(OneMemberSpaceTest, CompareAndPutAndTakeAgainstWhatIsStored) {
    const struct {
        const char* stored;  // "none", "equal", "different"
        bool oldGiven;
        const char* putCode;
        const char* takeCode;
        bool attached;
    } cases[] = {
        {"none", false, "", "", false},
        {"none", true, "tuple_mismatch", "tuple_mismatch", false},
        {"equal", true, "", "", false},
        {"equal", false, "tuple_mismatch", "", true},
        {"different", true, "tuple_mismatch", "tuple_mismatch", true},
    };
    int64_t k = 100;
    for (const auto& c : cases) {
        ++k;
        SCOPED_TRACE(std::string(c.stored) + (c.oldGiven ? " with old tuple" : " without old tuple"));
        const std::string stored = c.stored;
        const int64_t before = stored == "none" ? -1 : stored == "equal" ? 1 : 2;
        if (before >= 0) put(k, before);
        Ref<Core::Tuple> expected = tuple(k, 1);
        PutOptions o;
        Err err = space()->compareAndPut(c.oldGiven ? expected.get() : nullptr, tuple(k, 5).get(), nullptr, o);
        EXPECT_EQ(c.putCode, code(err));
        EXPECT_EQ(err ? before : 5, this->stored(k));
        auto* attached = err ? dynamic_cast<Core::Tuple*>(err->getObject().get()) : nullptr;
        EXPECT_EQ(c.attached, attached != nullptr);
        if (attached) {
            EXPECT_TRUE(attached->getTupleDef());
            EXPECT_EQ(before, v(attached));
        }
        if (!c.oldGiven) continue;
        // The same expectation as a compare-and-take, on the same store.
        Ref<Core::Tuple> gone;
        TakeOptions to;
        (void)space()->take(gone, member->key(k).get(), nullptr, to);
        if (before >= 0) put(k, before);
        err = space()->compareAndTake(expected.get(), nullptr, to);
        EXPECT_EQ(c.takeCode, code(err));
        EXPECT_EQ(err ? before : -1, this->stored(k));
    }
}

TEST_F(OneMemberSpaceTest, FieldMapValuesAreExpressions) {
    put(200, 21);
    Ref<Core::HashMap> fields(new Core::HashMap());
    fields->insert(Core::Value("v"), Core::Value("v * 2"));
    fields->insert(Core::Value("text"), Core::Value("'v * 2'"));
    PutOptions o;
    Ref<Core::Tuple> before;
    Err err = space()->update(before, member->key(200).get(), fields.get(), nullptr, o);
    ASSERT_FALSE(err) << err->toString();
    EXPECT_EQ(21, v(before.get()));
    Ref<Core::Tuple> after;
    ASSERT_FALSE(space()->get(after, member->key(200).get(), nullptr));
    EXPECT_EQ(42, v(after.get()));
    EXPECT_STREQ("v * 2", after->getValueByName("text").getString()->c_str());
}

TEST_F(OneMemberSpaceTest, BatchesAnswerEveryKeyInPlace) {
    Ref<Core::TupleList> tuples(new Core::TupleList());
    tuples->push_back(tuple(301, 1));
    tuples->push_back(tuple(303, 3));
    Ref<Core::ResultList> results(new Core::ResultList());
    PutOptions po;
    ASSERT_FALSE(space()->putAll(results.get(), tuples.get(), nullptr, po));
    EXPECT_EQ(2u, results->size());
    Ref<Core::TupleList> keys(new Core::TupleList());
    for (int64_t k : {301, 302, 303}) keys->push_back(member->key(k));
    for (const char* form : {"getAll", "takeAll"}) {
        SCOPED_TRACE(form);
        results = new Core::ResultList();
        GetOptions go;
        TakeOptions to;
        ASSERT_FALSE(std::string(form) == "getAll" ? space()->getAll(results.get(), keys.get(), nullptr, go)
                                                   : space()->takeAll(results.get(), keys.get(), nullptr, to));
        ASSERT_EQ(3u, results->size());
        EXPECT_EQ(1, v(dynamic_cast<Core::Tuple*>((*results)[0].get())));
        auto* missing = dynamic_cast<Core::Exception*>((*results)[1].get());
        ASSERT_TRUE(missing);
        EXPECT_EQ("entry_not_found", missing->getRootCause().str());
        EXPECT_EQ(3, v(dynamic_cast<Core::Tuple*>((*results)[2].get())));
    }
    EXPECT_EQ(-1, stored(301));
}

// A lock held by one thread: another thread's lock waits and times out, the
// holder unlocks, and the other then gets the lock.
TEST_F(OneMemberSpaceTest, ALockWaitEndsInTheLockTimeout) {
    put(400, 4);
    Ref<Core::Tuple> out;
    ASSERT_FALSE(space()->lock(out, member->key(400).get(), nullptr, false, 0, "", "holder"));
    EXPECT_EQ(4, v(out.get()));
    std::string waited, refused;
    std::thread other([&] {
        Ref<Core::Tuple> mine;
        waited = code(space()->lock(mine, member->key(400).get(), nullptr, false, 200, "", ""));
        refused = code(space()->lock(mine, member->key(400).get(), nullptr, false, 0, "", ""));
    });
    other.join();
    EXPECT_EQ("entry_lock_timeout", waited);
    EXPECT_EQ("entry_locked", refused);
    ASSERT_FALSE(space()->unlock(out, member->key(400).get(), nullptr, 0));
    std::thread after([&] {
        Ref<Core::Tuple> mine;
        waited = code(space()->lock(mine, member->key(400).get(), nullptr, true, 0, "", ""));
        (void)space()->unlock(mine, member->key(400).get(), nullptr, 0);
    });
    after.join();
    EXPECT_EQ("", waited);
}

// Hears one asynchronous answer, and tries a blocking call where the actor
// runs it.
class OneAnswer : public Core::ObjectHandler {
public:
    explicit OneAnswer(Space* space) : m_space(space) {}
    Err handleObject(Core::Object* object, int32_t) override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (auto* rsp = dynamic_cast<AsyncResponse*>(object)) {
            m_response = Ref<SpaceRsp>::share(rsp->getSpaceRequest()->getResponse());
            Ref<Core::Tuple> out;
            m_nested = m_space->get(out, Ref<Core::Tuple>(new Core::Tuple()).get(), nullptr);
        }
        m_done = true;
        m_cond.notify_all();
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 1; }
    bool wait() {
        std::unique_lock<std::mutex> g(m_mutex);
        return m_cond.wait_for(g, std::chrono::seconds(10), [&] { return m_done; });
    }
    Ref<SpaceRsp> m_response;
    Err m_nested;

private:
    Space* m_space;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_done = false;
};

TEST_F(OneMemberSpaceTest, AsynchronousAnswersReachTheHandlerWhereBlockingCallsFail) {
    Ref<OneAnswer> handler(new OneAnswer(space()));
    PutOptions o;
    ASSERT_FALSE(space()->putAsync(handler.get(), nullptr, tuple(500, 5).get(), nullptr, o));
    ASSERT_TRUE(handler->wait());
    EXPECT_TRUE(dynamic_cast<PutAck*>(handler->m_response.get()));
    EXPECT_EQ("bad_state", code(handler->m_nested)) << "a blocking call on the actor's thread waits on itself";
    EXPECT_EQ(5, stored(500));
}

}  // namespace

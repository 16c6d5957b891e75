#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "../../support/CaptureLogger.h"
#include "common/metaspace/MetaspaceActor.h"
#include "common/metaspace/MetaspaceErrors.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/MemberDescriptor.h"
#include "core/collection/HashMap.h"
#include "core/lang/CoreErrors.h"

using Core::Ref;

namespace {

Ref<MetaspaceRequest> request(const char* name) {
    Ref<Core::HashMap> map(new Core::HashMap());
    if (name) map->insert(Core::Value("name"), Core::Value(name));
    return Ref<MetaspaceRequest>(new MetaspaceRequest(map.get()));
}

// Keeps the handed-over requests; refuses joins when told to.
class FakeMembership : public MembershipRequests {
public:
    Ref<Core::Exception> keep(const char* what, MetaspaceRequest* r) {
        std::lock_guard<std::mutex> guard(mutex);
        if (refuse) return XQ_ERROR(Core::CoreErrors::ACTOR_STOPPED, "membership stopped");
        handed.push_back(std::make_pair(std::string(what), Ref<MetaspaceRequest>::share(r)));
        return nullptr;
    }
    Ref<Core::Exception> joinMetaspace(MetaspaceRequest* r) override { return keep("join", r); }
    Ref<Core::Exception> leaveMetaspace(MetaspaceRequest* r) override { return keep("leave", r); }
    Ref<Core::Exception> suspendMetaspace(MetaspaceRequest* r) override { return keep("suspend", r); }
    Ref<Core::Exception> resumeMetaspace(MetaspaceRequest* r) override { return keep("resume", r); }
    Ref<Core::Exception> clusterMsg(MetaspaceRequest* r) override { return keep("cluster", r); }

    std::mutex mutex;
    bool refuse = false;
    std::vector<std::pair<std::string, Ref<MetaspaceRequest>>> handed;
};

class MetaspaceActorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(actor->initialize("ms.metaspace", &membership, &results));
        ASSERT_FALSE(actor->start());
    }
    void TearDown() override { actor->stop(); }

    // Posts and waits as the metaspace's operations do.
    Ref<Core::Object> post(MetaspaceRequest* r) {
        EXPECT_FALSE(actor->handleObject(r, 0));
        EXPECT_FALSE(r->block());
        return r->getResponse();
    }
    static std::string message(const Ref<Core::Object>& response) {
        Core::Exception* err = dynamic_cast<Core::Exception*>(response.get());
        return err ? err->getRootMsg().str() : "<no error>";
    }

    int64_t clock = 0;
    InvocationResults results{[this] { return clock; }};
    FakeMembership membership;
    Ref<MetaspaceActor> actor{new MetaspaceActor()};
};

TEST_F(MetaspaceActorTest, UnknownNamesWakeTheCallerWithAnError) {
    for (const char* name : {"metaspace.JOIN", "metaspace.join ", "spacemanager.nothing", ""}) {
        Ref<MetaspaceRequest> r = request(*name ? name : nullptr);
        Ref<Core::Object> response = post(r.get());
        EXPECT_EQ(message(response), "Unknown message name=" + std::string(name));
        EXPECT_EQ(dynamic_cast<Core::Exception*>(response.get())->getRootCause(), "");
    }
}

TEST_F(MetaspaceActorTest, TheFirstOutcomeWins) {
    Ref<MetaspaceRequest> r = request("no.such.request");
    Ref<Core::Exception> first = XQ_ERROR(Core::CoreErrors::BAD_STATE, "first");
    ASSERT_TRUE(r->setResponseIfEmpty(first.get()));
    EXPECT_EQ(post(r.get()).get(), first.get());
}

TEST_F(MetaspaceActorTest, MembershipRequestsPassThrough) {
    const char* names[] = {"metaspace.join", "metaspace.leave", "metaspace.suspend",
                           "metaspace.resume", "metaspace.cluster_msg"};
    std::vector<Ref<MetaspaceRequest>> posted;
    for (const char* name : names) {
        posted.push_back(request(name));
        ASSERT_FALSE(actor->handleObject(posted.back().get(), 0));
    }
    // A later request comes back only after the earlier ones went through.
    EXPECT_EQ(message(post(request("sync").get())), "Unknown message name=sync");
    {
        std::lock_guard<std::mutex> guard(membership.mutex);
        ASSERT_EQ(membership.handed.size(), 5u);
        EXPECT_EQ(membership.handed[0].first, "join");
        EXPECT_EQ(membership.handed[4].first, "cluster");
        EXPECT_EQ(membership.handed[1].second.get(), posted[1].get());
    }
    // Nothing answered them on the actor's side.
    for (const Ref<MetaspaceRequest>& r : posted) EXPECT_FALSE(r->getResponse());

    // A refused hand-over is answered at once.
    membership.refuse = true;
    Ref<Core::Object> response = post(request("metaspace.join").get());
    EXPECT_EQ(message(response), "membership stopped");
}

TEST_F(MetaspaceActorTest, ExpiryMapsAgeTheResultsAndOtherMapsAreReported) {
    TestLog::CaptureLogger& log = TestLog::CaptureLogger::install();
    Ref<Core::ResourceId> id(new Core::ResourceId(Core::MemberId(1, 2, 3, 4), 1));
    Ref<Core::Object> outcome(new Core::ResourceId());
    results.saveResult(id.get(), outcome.get());
    clock = 60;

    Ref<Core::HashMap> expiry(new Core::HashMap());
    expiry->insert(Core::Value("name"), Core::Value(MetaspaceActor::EXPIRE_RESULT.c_str()));
    ASSERT_FALSE(actor->handleObject(expiry.get(), 0));
    Ref<Core::HashMap> other(new Core::HashMap());
    other->insert(Core::Value("name"), Core::Value("other.map"));
    ASSERT_FALSE(actor->handleObject(other.get(), 0));
    post(request("sync").get());

    EXPECT_EQ(results.size(), 0u);
    EXPECT_TRUE(log.contains("Unhandled map name=other.map"));
}

TEST_F(MetaspaceActorTest, PostingAfterStopFailsAtOnce) {
    ASSERT_FALSE(actor->stop());
    Ref<MetaspaceRequest> r = request("metaspace.join");
    Ref<Core::Exception> err = actor->handleObject(r.get(), 0);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getLastCause(), Core::CoreErrors::ACTOR_STOPPED);
}

// Keeps the objects handed to it.
class Recorder : public Core::ObjectHandler {
public:
    Ref<Core::Exception> handleObject(Core::Object* object, int32_t) override {
        std::lock_guard<std::mutex> guard(mutex);
        objects.push_back(Ref<Core::Object>::share(object));
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    std::mutex mutex;
    std::vector<Ref<Core::Object>> objects;
};

// The "spacemanager." requests run against the space manager on the actor's
// thread, each answered as its handler says.
class SpaceManagerRequestsTest : public MetaspaceActorTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(actor->initialize("ms.metaspace", &membership, &results, spaces.get()));
        ASSERT_FALSE(actor->start());
    }
    Ref<MetaspaceRequest> with(const char* name, const char* key, Core::Object* value) {
        Ref<MetaspaceRequest> r = request(name);
        r->getRequest()->insert(Core::Value(key), Core::Value(value));
        return r;
    }
    std::string cause(const Ref<Core::Object>& response) {
        Core::Exception* err = dynamic_cast<Core::Exception*>(response.get());
        return err ? err->getRootCause().str() : "<none>";
    }
    // Posts a marker and waits for it: everything posted before has run.
    void sync() { post(request("sync").get()); }

    Ref<SpaceManager> spaces{new SpaceManager()};
};

TEST_F(SpaceManagerRequestsTest, EachRequestIsAnsweredAsItsHandlerSays) {
    // Auto-join before the system spaces exist: dropped, never answered.
    Ref<MetaspaceRequest> early = request("spacemanager.autojoin_space");
    ASSERT_FALSE(actor->handleObject(early.get(), 0));
    sync();
    EXPECT_TRUE(early->take(0)) << "not given";

    // The system spaces are created; without a membership layer joining
    // them fails, and the failure is the answer.
    Ref<MetaspaceRequest> join = request("spacemanager.join_system_spaces");
    Ref<Core::Exception> stale = XQ_ERROR(Core::CoreErrors::BAD_STATE, "stale");
    EXPECT_TRUE(post(join.get()));
    EXPECT_TRUE(spaces->holdsSpaceDefs());
    EXPECT_TRUE(spaces->getLocalSiteDef());

    Ref<MetaspaceRequest> late = request("spacemanager.autojoin_space");
    EXPECT_EQ("<none>", cause(post(late.get()))) << "automatic joins are off";

    // Removing a space always ends with no response.
    Ref<MetaspaceRequest> remove = with("spacemanager.remove_space", "space", Ref<Space>(new Space("s")).get());
    remove->setResponseIfEmpty(stale.get());
    EXPECT_FALSE(post(remove.get()));

    const struct {
        const char* name;
        std::string cause;
    } cases[] = {
        {"spacemanager.create_space", Core::CoreErrors::NULL_OBJECT.str()},  // no member definition
        {"spacemanager.define_space", Core::CoreErrors::NULL_OBJECT.str()},  // no definition given
        {"spacemanager.destroy_space", Core::CoreErrors::NULL_OBJECT.str()},
        // Without a membership layer nor identifiers no space can be left.
        {"spacemanager.leave_spaces", Core::CoreErrors::OBJECT_NOT_INITIALIZED.str()},
        {"spacemanager.suspend_persistence", "<none>"},
        {"spacemanager.cleanup_data_store", "<none>"},
        {"spacemanager.recover", "<none>"},  // no shared-nothing space to recover
    };
    for (const auto& c : cases) EXPECT_EQ(c.cause, cause(post(request(c.name).get()))) << c.name;

    // Resetting tells the handler to go on, and nobody is answered.
    Ref<Recorder> handler(new Recorder());
    Ref<MemberDescriptor> manager(new MemberDescriptor("mgr", 0x7f000001, 7, 1, 0, 1));
    Ref<MetaspaceRequest> reset = with("spacemanager.reset_spaces", "handler", handler.get());
    reset->getRequest()->insert(Core::Value("manager_descriptor"), Core::Value(manager.get()));
    ASSERT_FALSE(actor->handleObject(reset.get(), 0));
    sync();
    EXPECT_TRUE(reset->take(0)) << "not given";
    EXPECT_FALSE(reset->getResponse());
    std::lock_guard<std::mutex> guard(handler->mutex);
    ASSERT_EQ(1u, handler->objects.size());
    Core::Map* next = dynamic_cast<Core::Map*>(handler->objects[0].get());
    ASSERT_TRUE(next);
    EXPECT_STREQ("gmp.continue_reset", next->getValue(Core::Value("name"))->getString()->c_str());
    EXPECT_EQ(manager.get(), next->getValue(Core::Value("member_descriptor"))->getObject());
}

TEST(MetaspaceActorLifeTest, ReleasedInAnyState) {
    InvocationResults results;
    FakeMembership membership;
    {
        Ref<MetaspaceActor> created(new MetaspaceActor());
    }
    {
        Ref<MetaspaceActor> initialised(new MetaspaceActor());
        ASSERT_FALSE(initialised->initialize("a.metaspace", &membership, &results));
        initialised->stop();
    }
    {
        Ref<MetaspaceActor> started(new MetaspaceActor());
        ASSERT_FALSE(started->initialize("b.metaspace", &membership, &results));
        ASSERT_FALSE(started->start());
        started->stop();
    }
}

}  // namespace

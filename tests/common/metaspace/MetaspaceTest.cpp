#include "common/metaspace/Metaspace.h"

#include <gtest/gtest.h>

#include "common/space/main/SpaceErrors.h"

#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../../support/CaptureLogger.h"
#include "common/gmp/GmpActor.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/metaspace/MetaspaceErrors.h"
#include "common/metaspace/MetaspaceManager.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceActor.h"
#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"
#include "core/system/System.h"
#include "tests/common/metaspace/MetaspaceTestSupport.h"

using Core::Ref;
using namespace MetaspaceTest;

namespace {

TEST(MetaspaceNameTest, NameRule) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"ms", true},        {"-ms", true},       {"9lives", true},  {"a_b-c", true},
        {"", true},          {"$ms", false},      {"_ms", false},    {"a.b", false},
        {"a b", false},      {"ms ", false},      {"m\xc3\xa9", false}, {"a/b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.valid, Metaspace::isValidName(c.name)) << "'" << c.name << "'";
}

// Answers every access question as an access-list verifier would, keeping
// what it was asked; the space "forbidden" is refused.
class RecordingProvider : public Core::SecurityProvider {
public:
    bool isAclVerifier() const override { return true; }
    bool isActive() const override { return true; }
    Ref<Core::Exception> checkAccess(const Core::StringValue&, const Core::StringValue& name,
                                     int access) override {
        return record(name, access, "");
    }
    Ref<Core::Exception> checkAccess(const Core::StringValue&, const Core::StringValue& name,
                                     Core::Subject* subject, int access) override {
        return record(name, access, subject ? subject->getName().str() : "");
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<std::string> out;
        out.swap(m_asked);
        return out;
    }

private:
    Ref<Core::Exception> record(const Core::StringValue& name, int access, const std::string& subject) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_asked.push_back(name.str() + ":" + std::to_string(access) + (subject.empty() ? "" : ":" + subject));
        if (name == "forbidden") return XQ_ERROR(Core::StringValue("acl_error"), "Privilege denied");
        return nullptr;
    }
    std::mutex m_mutex;
    std::vector<std::string> m_asked;
};

class MetaspaceObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        Core::System::instance();
        TestLog::CaptureLogger::install();
    }
    void TearDown() override {
        for (const Ref<Metaspace>& ms : created) {
            ms->stop();
            if (ms->getUcTransport()) ms->getUcTransport()->stop();
            registry->removeMetaspace(ms->getName());
        }
    }
    // A registered member of the named metaspace, not joined.
    Ref<Metaspace> create(Core::Map* config) {
        Ref<Metaspace> ms;
        Ref<Core::Exception> err = registry->createMetaspace(ms, config, nullptr);
        EXPECT_FALSE(err) << (err ? err->toString() : "");
        if (ms) created.push_back(ms);
        return ms;
    }
    Ref<Core::Map> config(const char* name) { return memberConfig(memberOptions(name, "m", 0, {1})); }

    Ref<MetaspaceManager> registry{new MetaspaceManager()};
    std::vector<Ref<Metaspace>> created;
};

TEST_F(MetaspaceObjectTest, InitializeSetsUpTheComponentsAndStopEndsThem) {
    Ref<Metaspace> ms = create(config("ms").get());
    ASSERT_TRUE(ms);
    EXPECT_STREQ("Metaspace", ms->getCommonType().getName());
    EXPECT_EQ(Core::StringValue("ms.metaspace"), ms->getLogModule());
    EXPECT_EQ(Core::StringValue("ms.metaspace"), ms->getMetaspaceActor()->getThreadName());
    EXPECT_EQ(Core::Actor::STARTED, ms->getMetaspaceActor()->getState());
    EXPECT_EQ(Core::Actor::STARTED, ms->getAdminListener()->getActor()->getState());
    EXPECT_EQ(Core::Actor::CREATED, ms->getProxyActor()->getState()) << "the join starts the proxy";
    Core::Dispatcher* dispatcher = ms->getDispatcher();
    for (const char* key : {"ms.$gmp", "ms.workerpool", "ms.$AdminClient", "ms.$proxy", ""})
        EXPECT_TRUE(dispatcher->hasReceiver(Core::Value(key))) << key;
    EXPECT_EQ(0u, ms->getWorkerPool()->getWorkerCount());
    EXPECT_EQ(ms.get(), ms->getWorkerPool()->getMetaspace());
    EXPECT_FALSE(ms->getServer()) << "no remote listen URL, no server";
    EXPECT_FALSE(ms->getLocalMember());
    ASSERT_TRUE(ms->getSecurityProvider());
    EXPECT_FALSE(ms->isPersistenceProtected());
    EXPECT_FALSE(ms->isMemoryProtected());
    EXPECT_EQ(3, ms->getAdvisoryManager()->getAdvisoryLevel());

    ms->stop();
    EXPECT_EQ(Core::Actor::STOPPED, ms->getMetaspaceActor()->getState());
    EXPECT_EQ(Core::Actor::STOPPED, ms->getAdminListener()->getActor()->getState());
    for (const char* key : {"ms.$gmp", "ms.workerpool", "ms.$AdminClient"})
        EXPECT_FALSE(dispatcher->hasReceiver(Core::Value(key))) << key;
    EXPECT_FALSE(ms->getWorkerPool()->getMetaspace()) << "the pool lets its metaspace go";
    // Posting after the stop fails at once, naming the operation.
    Ref<Space> space;
    Ref<Core::Exception> err = ms->createSpace(space, "s", nullptr, false);
    ASSERT_TRUE(err);
    EXPECT_EQ(Core::CoreErrors::ACTOR_STOPPED, err->getRootCause());
    EXPECT_EQ(Core::StringValue("createSpace"), err->getTrace().back()->getFunction());
    ms->stop();
}

// What a connect path does when it gives up before joining.
TEST_F(MetaspaceObjectTest, LeaveWithoutJoinStopsTheMetaspace) {
    Ref<Metaspace> ms = create(config("early").get());
    ASSERT_TRUE(ms);
    ASSERT_FALSE(ms->leave());
    EXPECT_TRUE(ms->isStopped());
    EXPECT_EQ(Core::Actor::STOPPED, ms->getMetaspaceActor()->getState());
    EXPECT_EQ(Core::Actor::STOPPED, ms->getGmp()->getGmpActor()->getState());
    Ref<Core::Exception> err = ms->join();
    ASSERT_TRUE(err) << "a stopped metaspace cannot join";
    EXPECT_EQ(Core::CoreErrors::BAD_STATE, err->getRootCause());
}

// The remote clients' server hands what arrives to the proxy only.
TEST_F(MetaspaceObjectTest, RemoteListenServerReachesOnlyTheProxy) {
    Ref<Core::Map> cfg = config("rl");
    cfg->insert(Core::Value("tcp.remote.listen.url"), Core::Value(""));
    cfg->insert(Core::Value("tcp.remote.listen.interface"), Core::Value("127.0.0.1"));
    cfg->insert(Core::Value("tcp.remote.listen.port"), Core::Value("0"));
    Ref<Metaspace> ms = create(cfg.get());
    ASSERT_TRUE(ms);
    ASSERT_TRUE(ms->getServer());
    Core::Dispatcher* remote = ms->getRemoteDispatcher();
    ASSERT_TRUE(remote);
    EXPECT_NE(remote, ms->getDispatcher());
    EXPECT_TRUE(remote->hasReceiver(Core::Value("rl.$proxy")));
    EXPECT_TRUE(remote->hasReceiver(Core::Value("")));
    for (const char* key : {"rl.$gmp", "rl.workerpool", "rl.$AdminClient"})
        EXPECT_FALSE(remote->hasReceiver(Core::Value(key))) << key;
    EXPECT_TRUE(ms->getDispatcher()->hasReceiver(Core::Value("rl.$proxy")));
}

TEST_F(MetaspaceObjectTest, DumpMasksSecretsAndConnectInfoNamesWhatIsSet) {
    Ref<Core::Map> cfg = config("dump");
    cfg->insert(Core::Value("security.identity.password"), Core::Value("hunter2"));
    cfg->insert(Core::Value("security.authentication.password"), Core::Value("s3cret-pw"));
    cfg->insert(Core::Value("secure.transport.client.token"), Core::Value("token-bytes"));
    Ref<Metaspace> ms = create(cfg.get());
    ASSERT_TRUE(ms);
    std::ostringstream dump;
    ms->streamOut(dump, static_cast<Core::Format>(1), 0);
    const std::string text = dump.str();
    EXPECT_EQ(0u, text.find("<Metaspace>\n"));
    EXPECT_NE(std::string::npos, text.find("tcp://127.0.0.1:1")) << "plain values are shown";
    for (const char* secret : {"hunter2", "s3cret-pw", "token-bytes"})
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
    EXPECT_NE(std::string::npos, text.find("*****"));
    EXPECT_EQ("hunter2", MetaspaceTest::text(cfg.get(), "security.identity.password"))
        << "the configuration itself is not changed";
    EXPECT_NE(std::string::npos, text.rfind("</Metaspace>"));
    EXPECT_EQ(std::string::npos, text.find("<LocalSiteDef>"));

    const struct {
        bool autojoin;
        const char* role;    // null: absent
        const char* router;  // null: absent
        bool routed;
        const char* expected;
    } cases[] = {
        {false, nullptr, nullptr, false,
         "] discovery=[tcp://127.0.0.1:1] member_name=[m] version=[2.1.5] "},
        {true, nullptr, nullptr, false, "autoJoinRole=[seeder] member_name=[m]"},
        {true, "leech", "tcp://127.0.0.1:9", true,
         "router_listen=[tcp://127.0.0.1:9] autoJoinRole=[leech] site=[default] routed=[true] member_name"},
    };
    for (const auto& c : cases) {
        cfg->insert(Core::Value("space.autojoin"), Core::Value(c.autojoin));
        cfg->erase(Core::Value("space.autojoin.role"));
        if (c.role) cfg->insert(Core::Value("space.autojoin.role"), Core::Value(c.role));
        cfg->erase(Core::Value("tcp.router.listen.url"));
        if (c.router) cfg->insert(Core::Value("tcp.router.listen.url"), Core::Value(c.router));
        Ref<SiteDef> site(new SiteDef());
        site->setRouted(c.routed);
        const std::string line = ms->connectInfo(site.get()).str();
        // The listen URL carries the port the member was given.
        EXPECT_EQ(0u, line.find("Connected metaspace : name=[dump] listen=[tcp://127.0.0.1:")) << line;
        EXPECT_EQ(line.size() - 2, line.rfind("] "));
        EXPECT_NE(std::string::npos, line.find(c.expected)) << line;
        if (!c.routed) {
            EXPECT_EQ(std::string::npos, line.find("site=[")) << line;
        }
    }
}

TEST_F(MetaspaceObjectTest, AdminRequestsAreAnsweredByTheActor) {
    Ref<Core::Map> cfg = config("adm");
    cfg->insert(Core::Value("security.authentication.password"), Core::Value("s3cret-pw"));
    Ref<Metaspace> ms = create(cfg.get());
    ASSERT_TRUE(ms);
    auto ask = [&](const char* name, int depth) -> Ref<Core::Object> {
        Ref<Core::Map> map(new Core::TreeMap());
        map->insert(Core::Value("name"), Core::Value(name));
        if (depth >= 0) map->insert(Core::Value("depth"), Core::Value(static_cast<int32_t>(depth)));
        Ref<AdminRequest> request(new AdminRequest(map.get()));
        EXPECT_FALSE(ms->requestAdminInfo(request.get()));
        EXPECT_FALSE(request->waitForResponse(10000));
        return request->getResponse();
    };
    Ref<Core::Object> log = ask(AdminRequest::ADMIN_LOG_COMMAND, -1);
    Core::String* dump = dynamic_cast<Core::String*>(log.get());
    ASSERT_TRUE(dump);
    const std::string text = dump->c_str();
    EXPECT_EQ(0u, text.find("<Metaspace>\n"));
    EXPECT_EQ(std::string::npos, text.find("s3cret-pw"));

    Ref<Core::Object> actorDump = ask(AdminRequest::ADMIN_ACTOR_COMMAND, 2);
    Core::String* actor = dynamic_cast<Core::String*>(actorDump.get());
    ASSERT_TRUE(actor);
    EXPECT_EQ(0u, std::string(actor->c_str()).find("\t\t"));

    Ref<Core::Object> answer = ask("admin.other", -1);
    Core::Exception* refused = dynamic_cast<Core::Exception*>(answer.get());
    ASSERT_TRUE(refused);
    EXPECT_EQ(Core::CoreErrors::BAD_OBJECT, refused->getRootCause());
    EXPECT_EQ(Core::StringValue("name=admin.other"), refused->getRootMsg());
}

// Space operations go through the actor, which checks the rights each asks
// for and then runs them against the space manager.
TEST_F(MetaspaceObjectTest, SpaceOperationsAskForTheirRightsAndReportTheOutcome) {
    Ref<RecordingProvider> provider(new RecordingProvider());
    Ref<Core::Map> cfg = config("ops");
    cfg->insert(Core::Value("secure.transport.controller"), Core::Value(provider.get()));
    Ref<Metaspace> ms = create(cfg.get());
    ASSERT_TRUE(ms);
    EXPECT_EQ(provider.get(), ms->getSecurityProvider());

    Ref<SpaceMemberDef> seeder(new SpaceMemberDef());
    seeder->setDistributionRole(SpaceMemberDef::SEEDER);
    Ref<SpaceMemberDef> leech(new SpaceMemberDef());
    leech->setDistributionRole(SpaceMemberDef::LEECH);
    Ref<Space> space(new Space("kept"));
    Ref<Core::Exception> err = ms->createSpace(space, "s1", seeder.get(), true);
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::PEER_INVALID, err->getRootCause()) << "the system spaces are not there yet";
    EXPECT_EQ(Core::StringValue("createSpace"), err->getTrace().back()->getFunction());
    EXPECT_EQ(Core::StringValue("kept"), space->getName()) << "a failure leaves the reference alone";
    ASSERT_FALSE(ms->createSpace(space, "s2", leech.get(), false)) << "without waiting only posting fails";
    ASSERT_FALSE(ms->resetSpace("s3"));
    Ref<Core::Map> results(new Core::TreeMap());
    // Checked and posted; the manager refuses it until the system spaces exist.
    err = ms->suspendPersistence(results, "");
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::PEER_INVALID, err->getRootCause());
    ASSERT_FALSE(ms->removeSpace(space.get()));
    err = ms->dropSpace("forbidden", true);
    ASSERT_TRUE(err);
    EXPECT_EQ(Core::StringValue("acl_error"), err->getRootCause());
    EXPECT_EQ(Core::StringValue("dropSpace"), err->getTrace().back()->getFunction());
    ASSERT_FALSE(ms->createSpace(space, "$sys", leech.get(), false));
    // Requests that name no space (persistence for all spaces, removing a
    // space object) are checked against the empty name.
    EXPECT_EQ((std::vector<std::string>{"s1:160", "s2:128", "s3:0", ":0", ":0", "forbidden:0"}),
              provider->take())
        << "system spaces are never checked";

    // Defining a space asks for the encryption right only when the tuple has
    // encrypted fields, on behalf of the subject when one is given.
    for (bool secured : {false, true}) {
        Ref<SpaceDef> settings(new SpaceDef());
        settings->setSpaceName(secured ? "secret" : "plain");
        Ref<Core::TupleDef> tuple(new Core::TupleDef());
        Ref<Core::FieldDef> key(new Core::FieldDef("k", Core::FieldDef::FIELD_STRING));
        Ref<Core::FieldDef> value(new Core::FieldDef("v", Core::FieldDef::FIELD_STRING, true, secured));
        tuple->putFieldDef(key.get());
        tuple->putFieldDef(value.get());
        Ref<Core::IndexDef> keyDef(new Core::IndexDef());
        keyDef->setName("key");
        keyDef->addFieldName("k");
        Ref<Core::StringList> distribution(new Core::StringList());
        Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
        Ref<FullSpaceDef> def(new FullSpaceDef());
        ASSERT_FALSE(def->initialize(settings.get(), tuple.get(), keyDef.get(), distribution.get(), indexes.get()));
        Ref<Core::Subject> subject(new Core::Subject("alice"));
        err = ms->defineSpace(def.get(), subject.get());
        ASSERT_TRUE(err) << "spaces cannot be defined before the system spaces exist";
        EXPECT_EQ(Core::StringValue("defineSpace"), err->getTrace().back()->getFunction());
    }
    EXPECT_EQ((std::vector<std::string>{"plain:0", "secret:16:alice"}), provider->take());

    // The registry asks the metaspace's verifier for the administration right.
    EXPECT_FALSE(registry->checkAdminAccess(""));
    EXPECT_FALSE(registry->checkAdminAccess("other"));
    EXPECT_EQ((std::vector<std::string>{":8192"}), provider->take());

    err = ms->recover(2, false, 1, 1, false);
    ASSERT_TRUE(err) << "the system spaces are not there yet";
    EXPECT_EQ(SpaceErrors::PEER_INVALID, err->getRootCause());
    EXPECT_EQ(Core::StringValue("recover"), err->getTrace().back()->getFunction());
}

// A member alone in its discovery list becomes the manager, joins, and
// leaves again; a failed join stops everything the metaspace runs.
TEST_F(MetaspaceObjectTest, JoinAndLeaveAloneAndFailedJoinStopsEverything) {
    const uint16_t port = freePort();
    Ref<Metaspace> ms = create(memberConfig(memberOptions("solo", "only", port, {port}, 3)).get());
    ASSERT_TRUE(ms);
    ASSERT_FALSE(ms->join());
    ASSERT_TRUE(ms->getLocalMember());
    EXPECT_EQ(Core::StringValue("only"), ms->getLocalMember()->getDescriptor()->getMemberName());
    Ref<Core::StringList> workers = ms->getWorkerPool()->getWorkerNames();
    ASSERT_EQ(3u, workers->size());
    for (uint64_t i = 0; i < 3; ++i)
        EXPECT_EQ(Core::StringValue("solo.worker-" + std::to_string(i)), (*workers)[i]);
    EXPECT_TRUE(ms->getResourceIdFactory()->hasLocalMemberId());
    EXPECT_EQ(Core::Actor::STARTED, ms->getProxyActor()->getState());
    EXPECT_EQ(Core::StringValue("default"), ms->getSiteName());
    Ref<SiteDef> local;
    ASSERT_FALSE(ms->getLocalSiteDef(local));
    ASSERT_TRUE(local);
    ASSERT_FALSE(ms->leave());
    EXPECT_TRUE(ms->isStopped());
    EXPECT_EQ(Core::Actor::STOPPED, ms->getProxyActor()->getState());
    EXPECT_EQ(Core::Actor::STOPPED, ms->getGmp()->getGmpActor()->getState());
    EXPECT_EQ(Core::Actor::STOPPED, ms->getMetaspaceActor()->getState());
    EXPECT_FALSE(ms->leave()) << "nothing is left to do";

    // A system site router whose site is not of the default router type
    // cannot join; the join stops all it and the metaspace started.
    const uint16_t other = freePort();
    Ref<Core::Map> cfg = memberConfig(memberOptions("router", "r", other, {other}, 2));
    Ref<SiteDef> site(new SiteDef());
    site->setLocal(true);
    site->setRouterType(SiteDef::ROUTER_USER_DEFINED);
    cfg->insert(Core::Value("site_def"), Core::Value(site.get()));
    cfg->insert(Core::Value("system_site_router"), Core::Value(true));
    Ref<Metaspace> failing = create(cfg.get());
    ASSERT_TRUE(failing);
    Ref<Core::Exception> err = failing->join();
    ASSERT_TRUE(err);
    EXPECT_EQ(MetaspaceErrors::SITE_DEF_MISMATCH, err->getRootCause());
    EXPECT_EQ(Core::StringValue("member cannot join as system site router for site_router_type=[user_defined]"),
              err->getRootMsg());
    EXPECT_TRUE(failing->isStopped());
    EXPECT_EQ(Core::Actor::STOPPED, failing->getGmp()->getGmpActor()->getState());
    EXPECT_EQ(Core::Actor::STOPPED, failing->getMetaspaceActor()->getState());
    EXPECT_NE(Core::Actor::STARTED, failing->getProxyActor()->getState());
    EXPECT_EQ(0u, failing->getWorkerPool()->getWorkerCount()) << "the workers are stopped";
    EXPECT_FALSE(failing->leave());
}

// A joined metaspace released without stop or leave stops what it started;
// no reference cycle keeps it, its threads or its socket alive.
TEST_F(MetaspaceObjectTest, ReleasedJoinedMetaspaceStopsItsParts) {
    const uint16_t port = freePort();
    Ref<Metaspace> ms;
    ASSERT_FALSE(registry->createMetaspace(ms, memberConfig(memberOptions("gone", "g", port, {port}, 2)).get(), nullptr));
    ASSERT_TRUE(ms);
    ASSERT_FALSE(ms->join());
    Ref<MetaspaceActor> actor = Ref<MetaspaceActor>::share(ms->getMetaspaceActor());
    Ref<Core::Actor> gmpActor = Ref<Core::Actor>::share(ms->getGmp()->getGmpActor());
    Ref<MetaspaceWorkerPool> pool = Ref<MetaspaceWorkerPool>::share(ms->getWorkerPool());
    Ref<Core::Transport> transport = Ref<Core::Transport>::share(ms->getUcTransport());
    // The system spaces the join started hold the space manager; their
    // actors must stop with the metaspace all the same.
    Ref<Space> stateSpace = ms->getSpaceManager()->getSystemSpace("$space_state");
    ASSERT_TRUE(stateSpace);
    Ref<SpaceActor> spaceActor = Ref<SpaceActor>::share(stateSpace->getSpaceActor());
    ASSERT_TRUE(spaceActor);
    EXPECT_EQ(Core::Actor::STARTED, spaceActor->getState());
    registry->removeMetaspace(ms->getName());
    ms = nullptr;
    EXPECT_EQ(Core::Actor::STOPPED, actor->getState());
    EXPECT_EQ(Core::Actor::STOPPED, gmpActor->getState());
    EXPECT_EQ(Core::Actor::STOPPED, spaceActor->getState());
    EXPECT_EQ(nullptr, pool->getMetaspace());
    if (transport) transport->stop();
}

}  // namespace

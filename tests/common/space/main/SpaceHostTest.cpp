// The space's host over real components: a node manager fed by space-group
// events, the entry store, the request and response processors, and the
// space's actor (not started: what it queues is kept for the test).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/gmp/SpaceGroup.h"
#include "common/gmp/SpaceGroupEvent.h"
#include "common/gmp/SpaceMemberEvent.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "common/remote/RemoteClientInfo.h"
#include "common/space/listener/ListenerDef.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/LocalSpaceMember.h"
#include "common/space/main/NodeManager.h"
#include "common/space/main/PeerChangeProcessor.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/ResponseProcessor.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceHost.h"
#include "common/space/main/SpaceStateManager.h"
#include "common/space/SpaceManager.h"
#include "common/space/persister/Persister.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/router/Router.h"
#include "common/space/router/RouterSpace.h"
#include "common/space/system/SpaceStateSpace.h"
#include "tests/support/ModuleLines.h"
#include "common/space/main/message/GetSpaceStateReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/system/SpaceState.h"
#include "common/watchdog/WatchedSpace.h"
#include "core/collection/MemberIdList.h"
#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"
#include "tests/common/space/main/RequestFixtures.h"
#include "tests/common/space/main/SpaceMemberFixtures.h"
#include "tests/common/space/main/store/StoreFixtures.h"

namespace {

using Core::Ref;
typedef SpaceMemberDescriptor SMD;
typedef Ref<Core::Exception> Err;

// A peer whose member holds a connection, as the membership layer's do.
class ConnectedPeer : public RemoteMember {
public:
    explicit ConnectedPeer(MemberDescriptor* md) : RemoteMember(nullptr, nullptr, nullptr, md, nullptr, nullptr, 0) {}
};

struct Space {
    Ref<SpaceGroup> group{new SpaceGroup("s")};
    Ref<FullSpaceDef> def{TestStore::makeSpace(TestStore::SpaceOptions())};
    Ref<SpaceComponents> components{new SpaceComponents()};
    Ref<SpaceStateManager> state{new SpaceStateManager()};
    Ref<NodeManager> nodes{new NodeManager()};
    Ref<PeerChangeProcessor> peers{new PeerChangeProcessor()};
    Ref<RequestManager> requests{new RequestManager()};
    Ref<RequestProcessor> requestProcessor{new RequestProcessor()};
    Ref<ResponseProcessor> responseProcessor{new ResponseProcessor()};
    Ref<EntryManager> store{new EntryManager()};
    Ref<SpaceActor> actor{new SpaceActor()};
    Ref<SpaceHost> host;
    Ref<MemberDescriptor> me{new MemberDescriptor("me", 0x7F000001, 1, 100, 0, 1)};
    std::vector<Ref<SpaceMember>> members;
    Ref<ReqFix::KeptSends> connection{new ReqFix::KeptSends()};

    Space() {
        SpaceComponents* c = components.get();
        c->m_moduleName = "ms.s";
        c->m_spaceName = "s";
        c->m_spaceDef = Ref<SpaceDef>::share(def->getSpaceDef());
        c->m_spaceDef->setReplicationCount(1);
        c->m_hasSpaceState = false;
        c->m_stateManager = state.get();
        c->m_peerChangeProcessor = peers;
        c->m_requestManager = requests;
        c->m_entryManager = store.get();
        c->m_nodeManager = nodes.get();
        c->m_requestProcessor = requestProcessor.get();
        c->m_responseProcessor = responseProcessor.get();
        c->m_actor = actor.get();
        host = new SpaceHost(c);
        host->setFullSpaceDef(def.get());
        c->m_responseHost = host;
        c->m_actorHost = host.get();
        state->initialize(c);
        requestProcessor->initialize(c);
        responseProcessor->initialize(c);
        peers->initialize(c, host.get());
        peers->setSyncHost(host.get());
        requests->initialize(host.get());
        EXPECT_FALSE(store->initialize(host.get()));
        nodes->initialize(c);
        nodes->setViewChangeStore(host.get());
        EXPECT_FALSE(actor->initialize(c));
    }
    ~Space() {
        // The member and its connection hold each other.
        connection->setContext(nullptr);
        actor->stop();
        components->m_actorHost = nullptr;
        components->m_responseHost.reset();
    }

    SpaceMember* member(const char* name, uint16_t port, SMD::PeerState state, bool connected) {
        Ref<MemberDescriptor> md(new MemberDescriptor(name, 0x7F000001, port, 100, 0, port));
        Ref<Member> m;
        if (connected) {
            Ref<ConnectedPeer> peer(new ConnectedPeer(md.get()));
            peer->setConnection(connection.get());
            m = peer;
        } else {
            m = new TestSpaceMembers::PlainMember(md.get());
        }
        members.push_back(Ref<SpaceMember>(new TestSpaceMembers::PeerSpaceMember(nullptr, group.get(), m.get(), state)));
        return members.back().get();
    }
    SpaceMember* local() {
        Ref<Member> m(new TestSpaceMembers::PlainMember(me.get()));
        members.push_back(Ref<SpaceMember>(new LocalSpaceMember(nullptr, group.get(), m.get(), SMD::seeder_state)));
        return members.back().get();
    }
    // The first event of the space: the given members, view 4, synched.
    void start(const std::vector<SpaceMember*>& all) {
        Ref<SpaceGroupEvent> e(new SpaceGroupEvent(group.get(), 1, "inc"));
        e->setInitial(true);
        for (SpaceMember* m : all)
            e->addSpaceMemberEvent(Ref<SpaceMemberEvent>(
                new SpaceMemberEvent("s", SpaceMemberEvent::add_member_event, m, 4, 1)).get());
        e->setViewNum(4);
        ASSERT_FALSE(host->processSpaceGroupEvent(e.get()));
    }
    static Core::MemberId idOf(SpaceMember* m) { return m->getMember()->getDescriptor()->getMemberId(); }

    // A control signal as the space manager sends it, through the actor.
    Err signal(const char* name, const char* item, const Core::Value& value) {
        Ref<Core::Map> map(new Core::TreeMap());
        map->insert(Core::Value("name"), Core::Value(name));
        if (item) map->insert(Core::Value(item), value);
        return actor->processMap(map.get(), nullptr);
    }
};

TEST(SpaceHostTest, AnswersForEveryKindOfMemberFromTheNodeManager) {
    Space s;
    SpaceMember* seeder = s.member("seeder", 20, SMD::seeder_state, true);
    SpaceMember* leech = s.member("leech", 30, SMD::leech_state, false);
    SpaceMember* dropping = s.member("dropping", 40, SMD::seeder_to_drop_state, false);
    SpaceMember* me = s.local();
    SpaceMember* other = s.member("other", 50, SMD::seeder_state, false);
    s.start({seeder, leech, dropping, me, other});
    const Core::MemberId stranger(100, 0x7F000001, 99, 0);

    struct Row {
        const char* name;
        Core::MemberId id;
        ResponseHost::NodeKind kind;
        int32_t peerState;
        bool goneFromRoute;
    };
    const Row rows[] = {
        {"seeder", Space::idOf(seeder), ResponseHost::MEMBER_NODE, SMD::seeder_state, false},
        {"leech", Space::idOf(leech), ResponseHost::MEMBER_NODE, SMD::leech_state, false},
        {"dropping", Space::idOf(dropping), ResponseHost::MEMBER_NODE, SMD::seeder_to_drop_state, true},
        {"me", Space::idOf(me), ResponseHost::MEMBER_NODE, SMD::seeder_state, false},
        {"other", Space::idOf(other), ResponseHost::MEMBER_NODE, SMD::seeder_state, false},
        {"stranger", stranger, ResponseHost::NO_NODE, RequestHost::NO_NODE_STATE, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.kind, s.host->getNodeKind(r.id)) << r.name;
        EXPECT_EQ(r.peerState, s.host->getPeerState(r.id)) << r.name;
        EXPECT_EQ(r.goneFromRoute, s.host->isGoneFromRoute(r.id)) << r.name;
        EXPECT_EQ(r.kind != ResponseHost::NO_NODE, s.host->hasNode(r.id)) << r.name;
    }
    // The local member is the local node's until the metaspace names it.
    EXPECT_EQ(Space::idOf(me), s.host->getLocalMemberId());
    EXPECT_EQ(SMD::seeder_state, s.host->getLocalPeerState());
    EXPECT_EQ(4u, s.host->getCurrentViewNum());
    EXPECT_EQ(4u, s.host->getAcceptedViewNum());
    EXPECT_TRUE(s.host->isViewAccepted());
    EXPECT_TRUE(s.host->isViewSynched());

    // Only the connected peer is found by its connection.
    Core::MemberId found;
    ASSERT_TRUE(s.host->getConnectionMember(s.connection.get(), found));
    EXPECT_EQ(Space::idOf(seeder), found);
    Ref<ReqFix::KeptSends> unknown(new ReqFix::KeptSends());
    EXPECT_FALSE(s.host->getConnectionMember(unknown.get(), found));

    // Routes hold the view's seeders only, with their peer states: the
    // local node seeds only after a view change, a leech never.
    for (uint64_t i = 1; i <= 20; ++i) {
        const uint64_t digest = i * 0x9E3779B97F4A7C15ull;
        std::vector<RequestHost::Candidate> route = s.host->getSeeders(digest);
        ASSERT_FALSE(route.empty());
        for (const RequestHost::Candidate& c : route) {
            EXPECT_TRUE(c.isNode);
            EXPECT_NE(Space::idOf(leech), c.member);
            EXPECT_NE(Space::idOf(me), c.member);
            EXPECT_EQ(s.host->getPeerState(c.member), c.peerState);
        }
        EXPECT_EQ(NO_INSTANCE_NUM, s.host->getInstanceNum(digest));
    }
    EXPECT_EQ(3u, s.host->getSeederCount());
}

TEST(SpaceHostTest, SendsOverThePeersConnectionUnderTheModuleNameAndRequestIdsNameTheLocalMember) {
    Space s;
    Ref<Core::ResourceId> id;
    // No local member yet: no ids.
    EXPECT_EQ(Core::CoreErrors::BAD_STATE, ReqFix::codeOf(s.host->createRequestId(id)));
    SpaceMember* seeder = s.member("seeder", 20, SMD::seeder_state, true);
    SpaceMember* leech = s.member("leech", 30, SMD::leech_state, false);
    s.start({seeder, leech, s.local()});

    ASSERT_FALSE(s.host->createRequestId(id));
    Ref<Core::ResourceId> next;
    ASSERT_FALSE(s.host->createRequestId(next));
    EXPECT_EQ(s.me->getMemberId(), id->getId());
    EXPECT_NE(0, id->compare(next.get()));

    Ref<SpaceAck> ack(new SpaceAck(ReqTest::req(5).get()));
    EXPECT_FALSE(s.host->sendObject(Space::idOf(seeder), ResponseHost::MEMBER_NODE, "ms.s", ack.get()));
    ASSERT_EQ(1u, s.connection->sent.size());
    EXPECT_EQ(ack.get(), s.connection->sent[0].get());
    // A member without a connection, and one without a node, get nothing.
    EXPECT_FALSE(s.host->sendObject(Space::idOf(leech), ResponseHost::MEMBER_NODE, "ms.s", ack.get()));
    EXPECT_FALSE(s.host->sendToMember(Core::MemberId(1, 2, 3, 4), "ms.s", ack.get()));
    EXPECT_EQ(1u, s.connection->sent.size());
}

TEST(SpaceHostTest, LocalAnswersAreQueuedOnTheActorNotHandledInsideTheCaller) {
    Space s;
    s.start({s.local()});
    Ref<PutReq> put(new PutReq());
    put->setRequestId(Ref<Core::ResourceId>(new Core::ResourceId(s.me->getMemberId(), 7)).get());
    Ref<SpaceRequest> request(new SpaceRequest(put.get(), s.host->getSpaceLock(), -1, -1));
    s.requests->addRequest(put->getRequestId(), request.get());
    // The actor is not started: what it is given stays queued, so an answer
    // given while a request is being processed cannot nest inside it.
    Ref<SpaceAck> ack(new SpaceAck(put.get()));
    EXPECT_FALSE(s.host->deliverResponse(ack.get()));
    EXPECT_EQ(1u, s.actor->getQueue()->getTotalCount());
    EXPECT_FALSE(request->isComplete());
    // Taken from the queue, it completes the request.
    Ref<Core::Object> queued;
    ASSERT_FALSE(s.actor->getQueue()->dequeue(queued, 0));
    ASSERT_EQ(ack.get(), queued.get());
    EXPECT_FALSE(s.host->process(queued.get()));
    EXPECT_TRUE(request->isComplete());
    EXPECT_EQ(ack.get(), request->getResponse());
}

TEST(SpaceHostTest, ListenerAndRemoteClientSignalsReachTheNodes) {
    Space s;
    SpaceMember* seeder = s.member("seeder", 20, SMD::seeder_state, true);
    SpaceMember* leech = s.member("leech", 30, SMD::leech_state, false);
    s.start({seeder, leech, s.local()});
    const Core::MemberId peer = Space::idOf(seeder);

    // Sessions are filed under the member their listener id names; one of a
    // member without a node is not kept.
    Ref<Core::ResourceId> first(new Core::ResourceId(peer, 1));
    Ref<Core::ResourceId> second(new Core::ResourceId(peer, 2));
    Ref<Core::ResourceId> stray(new Core::ResourceId(Core::MemberId(1, 2, 3, 4), 1));
    for (Core::ResourceId* id : {first.get(), second.get(), stray.get()})
        ASSERT_FALSE(s.signal("space.add_listener_def", "listener_def",
                              Core::Value(Ref<ListenerDef>(new ListenerDef(id, "")).get())));
    EXPECT_EQ(2u, s.nodes->getListenerCount(peer));
    EXPECT_EQ(0u, s.nodes->getListenerCount(Core::MemberId(1, 2, 3, 4)));
    // A repeated remove takes nothing more away.
    for (int i = 0; i < 2; ++i) ASSERT_FALSE(s.signal("space.remove_listener_def", "listener_id", Core::Value(first.get())));
    EXPECT_EQ(1u, s.nodes->getListenerCount(peer));
    EXPECT_EQ(Core::CoreErrors::NULL_OBJECT, ReqFix::codeOf(s.signal("space.add_listener_def", nullptr, Core::Value())));

    // A remote client served through the seeder becomes a node of its own.
    Ref<MemberDescriptor> client(new MemberDescriptor("client", 0x7F000001, 77, 100, 0, 1));
    Ref<Core::MemberIdList> proxies(new Core::MemberIdList());
    proxies->push_back(peer);
    Ref<RemoteClientInfo> info(new RemoteClientInfo(client.get(), proxies.get(), nullptr));
    ASSERT_FALSE(s.signal("space.add_remote_client", "remote_client_info", Core::Value(info.get())));
    EXPECT_EQ(ResponseHost::REMOTE_CLIENT_NODE, s.host->getNodeKind(client->getMemberId()));
    EXPECT_TRUE(s.host->servesClient(peer, client->getMemberId()));
    EXPECT_FALSE(s.host->servesClient(Space::idOf(leech), client->getMemberId()));
    ASSERT_FALSE(s.signal("space.remove_remote_client", "member_id",
                          Core::Value(client->getMemberId().toString().c_str())));
    EXPECT_EQ(ResponseHost::NO_NODE, s.host->getNodeKind(client->getMemberId()));
}

// A state record as the "$space_state" listener hands it to the actor.
Err stateChange(Space& s, SpaceState::State now, SpaceState::State before) {
    Ref<SpaceState> next(new SpaceState("s"));
    next->m_state = now;
    Ref<SpaceState> previous(new SpaceState("s"));
    previous->m_state = before;
    Ref<Core::Map> notice(new Core::TreeMap());
    notice->insert(Core::Value("name"), Core::Value("persisted_space_state"));
    notice->insert(Core::Value("new_space_state"), Core::Value(next.get()));
    notice->insert(Core::Value("old_space_state"), Core::Value(previous.get()));
    return s.actor->processMap(notice.get(), nullptr);
}

TEST(SpaceHostTest, SuspendAndResumeMoveTheWaitingRequestsAndAnswerTheStateRequests) {
    Space s;
    Ref<WatchedSpace> watched(new WatchedSpace(nullptr, [] { return int64_t(0); }));
    s.components->m_watchedSpace = watched;
    s.start({s.local()});
    EXPECT_TRUE(s.host->isLocalManager());
    EXPECT_TRUE(s.host->isSynched());

    // A write in flight under its protocol time-out, one waiting for a lock,
    // and a question whether the space is ready.
    auto request = [&](SpaceReq* message, uint64_t number) {
        message->setRequestId(Ref<Core::ResourceId>(new Core::ResourceId(s.me->getMemberId(), number)).get());
        Ref<SpaceRequest> r(new SpaceRequest(message, s.host->getSpaceLock(), 100, 100));
        s.requests->addRequest(message->getRequestId(), r.get());
        return r;
    };
    Ref<SpaceRequest> write = request(Ref<PutReq>(new PutReq()).get(), 1);
    Ref<SpaceRequest> locked = request(Ref<PutReq>(new PutReq()).get(), 2);
    Ref<SpaceRequest> question = request(Ref<GetSpaceStateReq>(new GetSpaceStateReq()).get(), 3);
    watched->removeRequest(write.get());
    watched->removeRequest(locked.get());
    watched->addRequest(WatchedSpace::GROUP_PROTOCOL, write.get());
    watched->addRequest(WatchedSpace::GROUP_LOCK, locked.get());
    EXPECT_EQ(3u, s.host->getOutstandingCount());

    // Suspended: both wait on the space's time-out now.
    ASSERT_FALSE(stateChange(s, SpaceState::suspended, SpaceState::ready));
    EXPECT_EQ(0u, watched->getMap(WatchedSpace::GROUP_PROTOCOL)->size());
    EXPECT_EQ(0u, watched->getMap(WatchedSpace::GROUP_LOCK)->size());
    const size_t waiting = watched->getMap(WatchedSpace::GROUP_SPACE)->size();
    EXPECT_LE(2u, waiting);
    EXPECT_EQ(0u, s.actor->getQueue()->getTotalCount());

    // Resumed: the space's time-outs go, the question is answered ready.
    ASSERT_FALSE(stateChange(s, SpaceState::ready, SpaceState::suspended));
    EXPECT_EQ(0u, watched->getMap(WatchedSpace::GROUP_SPACE)->size());
    bool answered = false;
    Ref<Core::Object> queued;
    while (!s.actor->getQueue()->dequeue(queued, 0)) {
        if (auto* ack = dynamic_cast<SpaceAck*>(queued.get()))
            answered = answered || ack->getRequestId()->compare(question->getMessage()->getRequestId()) == 0;
        if (s.actor->getQueue()->getTotalCount() == 0) break;
    }
    EXPECT_TRUE(answered);
}

// ---- Loading and recovery through the host ----

Ref<Core::Map> recoverRequest(int32_t quorum) {
    Ref<Core::Map> map(new Core::TreeMap());
    map->insert(Core::Value("name"), Core::Value("space.recover_space"));
    map->insert(Core::Value("space_name"), Core::Value("s"));
    map->insert(Core::Value("recovery_policy"), Core::Value(2));
    map->insert(Core::Value("keep_files"), Core::Value(true));
    map->insert(Core::Value("quorum_size"), Core::Value(quorum));
    return map;
}

TEST(SpaceHostTest, ANonManagerForwardsARecoveryToTheManagingPeerOnce) {
    Space s;
    SpaceMember* seeder = s.member("seeder", 20, SMD::seeder_state, true);
    s.start({seeder, s.local()});
    ASSERT_FALSE(s.host->isLocalManager());
    TestLog::ModuleLines lines("ms.s");

    Ref<Core::Map> request = recoverRequest(1);
    ASSERT_FALSE(s.actor->processRecover(request.get()));
    ASSERT_EQ(1u, s.connection->sent.size());
    EXPECT_EQ(request.get(), s.connection->sent[0].get());
    EXPECT_EQ(1u, lines.count(Core::LogDefs::FINE, "Not manager, sending recover to manager seeder"));
    // Nothing is remembered here: no timer, no wait.
    EXPECT_FALSE(s.actor->isRecovering());
    EXPECT_FALSE(s.actor->isRecoveryTimerArmed());
    EXPECT_EQ(std::string("space.recover_space"), request->getValue(Core::Value("name"))->getString()->c_str());
}

// The space's state record kept in a space manager's "$space_state", read
// through a state manager of its own for the test's length.
struct StateRecords {
    Space& s;
    Ref<SpaceManager> manager{new SpaceManager()};
    Ref<SpaceStateManager> states{new SpaceStateManager()};

    explicit StateRecords(Space& space) : s(space) {
        s.components->m_spaceManager = manager;
        s.components->m_hasSpaceState = true;
        states->initialize(s.components.get());
        s.components->m_stateManager = states.get();
    }
    ~StateRecords() { s.components->m_stateManager = s.state.get(); }
    void put(int32_t state) {
        SpaceState stored("s");
        stored.m_state = state;
        manager->getSpaceStateSpace()->putImage("s", SpaceStateSpace::toTuple(stored).get());
    }
};

TEST(SpaceHostTest, TheManagerWaitsOnACancellableTimerThenIssuesTheRecoveryThroughSpaceState) {
    Space s;
    s.start({s.local()});
    ASSERT_TRUE(s.host->isLocalManager());
    StateRecords records(s);
    SpaceManager* manager = records.manager.get();
    records.put(SpaceState::initial);
    Ref<SpaceState> current(new SpaceState("s"));
    current->m_numSeeders = 2;
    current->m_isSeedOk = true;
    s.host->setCurrentSpaceState(current.get());
    TestLog::ModuleLines lines("ms.s");

    // A first request waits one period on the actor's own timer; another
    // one meanwhile is only logged.
    Ref<Core::Map> request = recoverRequest(2);
    ASSERT_FALSE(s.actor->processRecover(request.get()));
    EXPECT_TRUE(s.actor->isRecoveryTimerArmed());
    EXPECT_FALSE(s.host->isRecovering());
    Ref<Core::Map> second = recoverRequest(5);
    ASSERT_FALSE(s.actor->processRecover(second.get()));
    EXPECT_EQ(1u, lines.count(Core::LogDefs::FINE, "recovery timer active"));

    // The timer's run with the view unchanged issues it: the record goes to
    // recover with the request's options and the view, the store loads.
    ASSERT_FALSE(s.actor->doRecover(request.get()));
    EXPECT_FALSE(s.actor->isRecovering());
    EXPECT_TRUE(s.host->isRecovering());
    Ref<SpaceState> record;
    ASSERT_FALSE(manager->getSpaceStateSpace()->getSpaceState(record, "s"));
    ASSERT_TRUE(record);
    EXPECT_EQ(SpaceState::recover, record->m_state);
    EXPECT_EQ(2, record->m_recoveryPolicy);
    EXPECT_TRUE(record->m_isKeepFiles);
    EXPECT_EQ(2, record->m_quorum);
    EXPECT_EQ(4u, record->m_viewNum);

    // Without a record to recover the issue fails: the load flag drops and
    // a later request starts afresh.
    Ref<Core::Map> unknown = recoverRequest(2);
    unknown->insert(Core::Value("space_name"), Core::Value("gone"));
    unknown->insert(Core::Value("view_num"), Core::Value(static_cast<int64_t>(4)));
    ASSERT_FALSE(s.actor->doRecover(unknown.get()));
    EXPECT_FALSE(s.host->isRecovering());

    // Stopping the actor disarms a waiting timer.
    Ref<Core::Map> again = recoverRequest(2);
    ASSERT_FALSE(s.actor->processRecover(again.get()));
    ASSERT_TRUE(s.actor->isRecoveryTimerArmed());
    s.actor->stop();
    EXPECT_FALSE(s.actor->isRecoveryTimerArmed());
}

// Notes each view hand-over with how many answers the actor had queued.
class ViewNotingPersisterSpace : public PersisterSpace {
public:
    explicit ViewNotingPersisterSpace(SpaceActor* actor) : m_actor(actor) {}
    Err setCurrentViewInfo(Core::Map* info) override {
        const Core::Value* cleanup = info->getValue(Core::Value("cleanup_after_load"));
        notes.push_back({cleanup && cleanup->getBool(), m_actor->getQueue()->getTotalCount()});
        return PersisterSpace::setCurrentViewInfo(info);
    }
    struct Note {
        bool cleanup;
        size_t queued;
    };
    std::vector<Note> notes;

private:
    SpaceActor* m_actor;
};

TEST(SpaceHostTest, LoadingToReadyEndsTheLoadBeforeTheStateRequestsAreAnswered) {
    for (SpaceState::State before : {SpaceState::loading, SpaceState::initial}) {
        SCOPED_TRACE(SpaceState::getStateAsString(before));
        Space s;
        s.start({s.local()});
        s.def->getSpaceDef()->setPersistenceType(SpaceDef::SHARED_NOTHING);
        StateRecords records(s);
        records.put(SpaceState::ready);
        Ref<ViewNotingPersisterSpace> companion(new ViewNotingPersisterSpace(s.actor.get()));
        s.components->m_persisterSpace = companion;
        Ref<GetSpaceStateReq> question(new GetSpaceStateReq());
        question->setRequestId(Ref<Core::ResourceId>(new Core::ResourceId(s.me->getMemberId(), 7)).get());
        Ref<SpaceRequest> waiting(new SpaceRequest(question.get(), s.host->getSpaceLock(), 100, 100));
        s.requests->addRequest(question->getRequestId(), waiting.get());

        ASSERT_FALSE(stateChange(s, SpaceState::ready, before));
        // The load's end goes to the persister first, with nothing answered
        // yet; then the view of the ready space, after the answer.
        const bool loaded = before == SpaceState::loading;
        ASSERT_EQ(loaded ? 2u : 1u, companion->notes.size());
        if (loaded) {
            EXPECT_TRUE(companion->notes[0].cleanup);
            EXPECT_EQ(0u, companion->notes[0].queued);
        }
        EXPECT_FALSE(companion->notes.back().cleanup);
        EXPECT_EQ(1u, companion->notes.back().queued);
        Ref<Core::Object> queued;
        ASSERT_FALSE(s.actor->getQueue()->dequeue(queued, 0));
        EXPECT_TRUE(dynamic_cast<SpaceAck*>(queued.get()));
    }
}

// A persister that counts its resets.
class CountingPersister : public Persister {
public:
    Err reset() override {
        ++resets;
        return failReset ? XQ_ERROR(Core::CoreErrors::BAD_STATE, "reset refused") : Persister::reset();
    }
    int resets = 0;
    bool failReset = false;
};

TEST(SpaceHostTest, StateChangesMoveTheStoreFlagsAndThePersisterCompanion) {
    Space s;
    s.start({s.local()});
    s.def->getSpaceDef()->setPersistenceType(SpaceDef::SHARED_NOTHING);
    Ref<PersisterSpace> companion(new PersisterSpace());
    s.components->m_persisterSpace = companion;
    Ref<CountingPersister> persister(new CountingPersister());
    ASSERT_TRUE(s.host->hasPersisterSpace());

    // A fast load sets the loading flag and marks the persister in use; a
    // persister attached afterwards starts unused.
    Ref<SpaceState> loading(new SpaceState("s"));
    loading->m_state = SpaceState::loading;
    loading->m_isFastLoad = true;
    ASSERT_FALSE(s.actor->processSpaceState(loading.get(), nullptr));
    EXPECT_TRUE(s.host->isRecovering());
    EXPECT_TRUE(companion->isInUse());
    ASSERT_FALSE(companion->attachPersister(persister.get()));
    EXPECT_FALSE(s.host->isPersisterInUse());

    // Not in use: a recover record re-initialises nothing.
    ASSERT_FALSE(stateChange(s, SpaceState::recover, SpaceState::ready));
    EXPECT_EQ(0, persister->resets);
    EXPECT_FALSE(s.store->isResetPending());

    // Ready, then recover: the persister is reset, the store will be
    // emptied at the next initial record, the load is over.
    ASSERT_FALSE(stateChange(s, SpaceState::ready, SpaceState::loading));
    EXPECT_FALSE(s.host->isRecovering());
    EXPECT_TRUE(companion->isInUse());
    s.host->setLoading(true);
    ASSERT_FALSE(stateChange(s, SpaceState::recover, SpaceState::ready));
    EXPECT_EQ(1, persister->resets);
    EXPECT_TRUE(s.store->isResetPending());
    EXPECT_FALSE(s.host->isRecovering());
    Ref<SpaceState> initial(new SpaceState("s"));
    initial->m_state = SpaceState::initial;
    ASSERT_FALSE(s.actor->processSpaceState(initial.get(), nullptr));
    EXPECT_FALSE(s.store->isResetPending());

    // A refused reset is the state change's error and changes no flag.
    persister->failReset = true;
    Err err = stateChange(s, SpaceState::recover, SpaceState::ready);
    ASSERT_TRUE(err);
    EXPECT_EQ("reset refused", err->getRootMsg().str());
    EXPECT_FALSE(s.store->isResetPending());

    // Suspension and resumption reach the companion.
    ASSERT_FALSE(s.signal("space.suspend_persistence", nullptr, Core::Value()));
    EXPECT_TRUE(companion->isSuspended());
    ASSERT_FALSE(s.signal("space.resume_persistence", nullptr, Core::Value()));
    EXPECT_FALSE(companion->isSuspended());
    ASSERT_FALSE(companion->detachPersister(persister.get()));
}

// A router that takes every log record it is handed.
class TakingRouter : public Router {
public:
    Err routeTransaction(TransactionLog*, Core::Object*, bool, bool) override {
        ++records;
        return nullptr;
    }
    int records = 0;
};

TEST(SpaceHostTest, TheSpacesRouterCompanionCarriesItsRecordsToTheAttachedRouter) {
    Space s;
    EXPECT_EQ(nullptr, s.host->getRouterSpace());
    Ref<RouterSpace> companion(new RouterSpace());
    s.components->m_routerSpace = companion;
    EXPECT_EQ(companion.get(), s.host->getRouterSpace());

    EXPECT_EQ(SpaceErrors::ROUTER_NOT_ATTACHED.str(),
              ReqFix::codeOf(s.host->getRouterSpace()->routeTransactionAsync(nullptr, nullptr, false, false)));
    Ref<TakingRouter> router(new TakingRouter());
    ASSERT_FALSE(companion->attachRouter(router.get()));
    EXPECT_FALSE(s.host->getRouterSpace()->routeTransactionAsync(nullptr, nullptr, false, false));
    EXPECT_EQ(1, router->records);
    // A router that routes nothing refuses plainly.
    EXPECT_EQ(SpaceErrors::METHOD_NOT_SUPPORTED.str(),
              ReqFix::codeOf(s.host->getRouterSpace()->routePutAsync(nullptr, nullptr)));
    ASSERT_FALSE(companion->detachRouter(router.get()));
}

}  // namespace

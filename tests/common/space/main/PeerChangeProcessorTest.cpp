#include "common/space/main/PeerChangeProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/space/main/LocalNode.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "core/concurrency/Mutex.h"
#include "tests/common/space/main/EntryFixtures.h"

namespace {

using Core::Ref;
typedef Ref<Core::Exception> Err;
typedef SpaceMemberDescriptor SMD;

// Records what the processor asks of the membership layer and the space.
class RecordingHost : public PeerChangeHost {
public:
    Err joinSpace() override { return post("join"); }
    Err leaveSpace() override { return post("leave"); }
    Err prepareSeeder() override { return post("seeder"); }
    Err prepareLeech() override { return post("leech"); }
    Err acceptedView(uint32_t viewNum) override { return post("accepted " + std::to_string(viewNum)); }
    uint32_t getAcceptedViewNum() const override { return 7; }
    Err rehandle(SpaceRequest*) override { return post("rehandle"); }
    void clearEntries() override { posts.push_back("clear"); }
    Err sendViewNum() override { return post("view num"); }

    Err post(const std::string& what) {
        posts.push_back(what);
        if (failPosts) return XQ_ERROR(SpaceErrors::STATE_INVALID, "membership refused");
        return Err();
    }
    std::vector<std::string> posts;
    bool failPosts = false;
};

struct Fixture {
    Ref<SpaceComponents> components{new SpaceComponents()};
    RecordingHost host;
    Ref<PeerChangeProcessor> pcp{new PeerChangeProcessor()};
    Core::Mutex lock;
    std::vector<Ref<SpaceRequest>> requests;
    Ref<LocalNode> localNode;
    uint64_t ids = 0;

    Fixture() {
        components->m_spaceName = "orders";
        components->m_moduleName = "ms.orders";
        pcp->initialize(components.get(), &host);
        Ref<MemberDescriptor> md(new MemberDescriptor("me", 0x7F000001, 7, 9, 0, 1));
        Ref<SMD> smd(new SMD("orders", md.get(), SMD::leech_state));
        localNode = Ref<LocalNode>(new LocalNode(smd.get()));
    }
    SpaceRequest* request(PeerChangeReq::Kind kind, bool forced = false) {
        Ref<PeerChangeReq> req(new PeerChangeReq(TestEntries::makeId(++ids).get(), kind, forced));
        Ref<SpaceRequest> r(new SpaceRequest(req.get(), &lock, 1200, 1200));
        req->setSpaceRequest(r.get());
        requests.push_back(r);
        return r.get();
    }
    Err offer(SpaceRequest* r) { return pcp->processPeerChangeReq(dynamic_cast<PeerChangeReq*>(r->getMessage())); }
    static bool answered(SpaceRequest* r) { return r->getResponse() != nullptr; }
    // join completed: a leech.
    void joined() {
        SpaceRequest* r = request(PeerChangeReq::JOIN);
        EXPECT_FALSE(offer(r));
        EXPECT_FALSE(pcp->completeJoin());
        EXPECT_TRUE(answered(r));
    }
    // to-seeder completed: a seeder.
    void seeded() {
        SpaceRequest* r = request(PeerChangeReq::TO_SEEDER);
        EXPECT_FALSE(offer(r));
        pcp->acceptingPeerRoleChange(localNode.get(), PeerChangeProcessor::SEEDER_JOIN_SYNC);
        EXPECT_FALSE(pcp->completeSync());
        EXPECT_TRUE(answered(r));
    }
};

TEST(PeerChangeProcessorTest, JoinsAndLeavesAreCountedOnce) {
    Fixture f;
    SpaceRequest* first = f.request(PeerChangeReq::JOIN);
    EXPECT_FALSE(f.offer(first));
    EXPECT_FALSE(Fixture::answered(first));
    EXPECT_EQ(std::vector<std::string>{"join"}, f.host.posts);
    EXPECT_FALSE(f.pcp->completeJoin());
    EXPECT_TRUE(Fixture::answered(first));
    EXPECT_EQ(SMD::leech_state, f.pcp->getPeerState());
    EXPECT_EQ(1u, f.pcp->getLeechCount());
    EXPECT_EQ(nullptr, f.pcp->getLocalRequest());

    SpaceRequest* second = f.request(PeerChangeReq::JOIN);
    EXPECT_FALSE(f.offer(second));
    EXPECT_TRUE(Fixture::answered(second));
    EXPECT_EQ(2u, f.pcp->getLeechCount());
    // Offered again, a request counts once.
    EXPECT_FALSE(f.offer(second));
    EXPECT_EQ(2u, f.pcp->getLeechCount());

    SpaceRequest* leave1 = f.request(PeerChangeReq::LEAVE);
    EXPECT_FALSE(f.offer(leave1));
    EXPECT_TRUE(Fixture::answered(leave1));
    EXPECT_EQ(1u, f.pcp->getLeechCount());
    SpaceRequest* leave2 = f.request(PeerChangeReq::LEAVE);
    EXPECT_FALSE(f.offer(leave2));
    EXPECT_FALSE(Fixture::answered(leave2));
    EXPECT_EQ("leave", f.host.posts.back());
    EXPECT_FALSE(f.pcp->completeLeave());
    EXPECT_TRUE(Fixture::answered(leave2));
    EXPECT_EQ(SMD::no_peer_state, f.pcp->getPeerState());
    EXPECT_EQ(0u, f.pcp->getLeechCount());

    // Forced forms with nothing to undo are answered at once.
    for (PeerChangeReq::Kind kind : {PeerChangeReq::LEAVE, PeerChangeReq::TO_LEECH}) {
        SpaceRequest* forced = f.request(kind, true);
        EXPECT_FALSE(f.offer(forced));
        EXPECT_TRUE(Fixture::answered(forced));
    }
    EXPECT_EQ("leave", f.host.posts.back());
}

TEST(PeerChangeProcessorTest, BadOperations) {
    const struct {
        const char* why;
        int setUp;  // 0 none, 1 joined, 2 joined and seeding
        PeerChangeReq::Kind kind;
        const char* state;
    } rows[] = {
        {"to-seeder before a join", 0, PeerChangeReq::TO_SEEDER, "no_peer_state"},
        {"leave before a join", 0, PeerChangeReq::LEAVE, "no_peer_state"},
        {"to-leech of a leech", 1, PeerChangeReq::TO_LEECH, "leech_state"},
        {"leave while seeding with no join left", 2, PeerChangeReq::LEAVE, "seeder_state"},
    };
    for (const auto& r : rows) {
        Fixture f;
        if (r.setUp >= 1) f.joined();
        if (r.setUp >= 2) f.seeded();
        const uint64_t leeches = f.pcp->getLeechCount();
        const uint64_t seeders = f.pcp->getSeederCount();
        // Refused every time, never swallowed.
        for (int attempt = 0; attempt < 2; ++attempt) {
            SpaceRequest* req = f.request(r.kind);
            Err err = f.offer(req);
            ASSERT_TRUE(err) << r.why;
            EXPECT_EQ(SpaceErrors::BAD_SEEDER_OPERATION, err->getRootCause()) << r.why;
            EXPECT_EQ(std::string("space_name=orders peer_state=") + r.state, err->getRootMsg().str()) << r.why;
            EXPECT_FALSE(Fixture::answered(req)) << r.why;
        }
        EXPECT_EQ(leeches, f.pcp->getLeechCount()) << r.why;
        EXPECT_EQ(seeders, f.pcp->getSeederCount()) << r.why;
    }
    // Stopping seeding first lets the leave through.
    Fixture f;
    f.joined();
    f.seeded();
    EXPECT_EQ(0u, f.pcp->getLeechCount());
    EXPECT_EQ(1u, f.pcp->getSeederCount());
    SpaceRequest* toLeech = f.request(PeerChangeReq::TO_LEECH);
    EXPECT_FALSE(f.offer(toLeech));
    EXPECT_EQ("leech", f.host.posts.back());
    f.pcp->acceptingPeerRoleChange(f.localNode.get(), PeerChangeProcessor::SEEDER_LEAVE_SYNC);
    EXPECT_FALSE(f.pcp->completeSync());
    EXPECT_TRUE(Fixture::answered(toLeech));
    EXPECT_EQ("clear", f.host.posts.back());
    EXPECT_EQ(SMD::leech_state, f.pcp->getPeerState());
    SpaceRequest* leave = f.request(PeerChangeReq::LEAVE);
    EXPECT_FALSE(f.offer(leave));
    EXPECT_EQ("leave", f.host.posts.back());
}

TEST(PeerChangeProcessorTest, ARequestDuringAChangeWaitsForTheSync) {
    Fixture f;
    f.joined();
    SpaceRequest* first = f.request(PeerChangeReq::TO_SEEDER);
    EXPECT_FALSE(f.offer(first));
    SpaceRequest* waiting = f.request(PeerChangeReq::TO_SEEDER);
    EXPECT_FALSE(f.offer(waiting));
    f.pcp->acceptingPeerRoleChange(f.localNode.get(), PeerChangeProcessor::SEEDER_JOIN_SYNC);
    EXPECT_EQ(SMD::leech_to_seeder_state, f.pcp->getPeerState());
    EXPECT_FALSE(f.offer(waiting));
    EXPECT_FALSE(Fixture::answered(waiting));
    EXPECT_EQ(1, std::count(f.host.posts.begin(), f.host.posts.end(), "seeder"));

    EXPECT_FALSE(f.pcp->completeSync());
    EXPECT_TRUE(Fixture::answered(first));
    EXPECT_EQ(SMD::seeder_state, f.pcp->getPeerState());
    EXPECT_EQ(0u, f.pcp->getLeechCount());
    EXPECT_EQ(1u, f.pcp->getSeederCount());
    // Offered again after the change, the waiting request is counted.
    EXPECT_FALSE(f.offer(waiting));
    EXPECT_TRUE(Fixture::answered(waiting));
    EXPECT_EQ(2u, f.pcp->getSeederCount());

    // A change already counted moves the state on without counting again.
    SpaceRequest* toLeech = f.request(PeerChangeReq::TO_LEECH, true);
    EXPECT_FALSE(f.offer(toLeech));
    dynamic_cast<PeerChangeReq*>(toLeech->getMessage())->setCounted(true);
    f.pcp->acceptingPeerRoleChange(f.localNode.get(), PeerChangeProcessor::SEEDER_LEAVE_SYNC);
    EXPECT_FALSE(f.pcp->completeSync());
    EXPECT_EQ(SMD::leech_state, f.pcp->getPeerState());
    EXPECT_EQ(2u, f.pcp->getSeederCount());
    EXPECT_EQ(0u, f.pcp->getLeechCount());

    // A sync that completes outside a transition retries the local request.
    SpaceRequest* leave = f.request(PeerChangeReq::LEAVE, true);
    EXPECT_FALSE(f.offer(leave));
    EXPECT_FALSE(f.pcp->completeSync());
    EXPECT_EQ("rehandle", f.host.posts.back());
    EXPECT_FALSE(Fixture::answered(leave));

    std::ostringstream dump;
    f.pcp->streamOut(dump, Core::FORMAT_EXPANDED, 0);
    EXPECT_NE(std::string::npos, dump.str().find("\t<seeder_count> 2 </seeder_count>\n\t<local_request>\n"));
    EXPECT_EQ(0u, dump.str().find("<PeerChangeProcessor>\n\t<module_name> ms.orders </module_name>\n"));
}

TEST(PeerChangeProcessorTest, AFailedPostKeepsTheRequest) {
    Fixture f;
    f.host.failPosts = true;
    SpaceRequest* join = f.request(PeerChangeReq::JOIN);
    Err err = f.offer(join);
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::STATE_INVALID, err->getRootCause());
    EXPECT_EQ(join, f.pcp->getLocalRequest());
    EXPECT_TRUE(f.pcp->acceptView());
    EXPECT_EQ("accepted 7", f.host.posts.back());
}

}  // namespace

// Queries and counts over every seeder of a space of three members in one
// process over TCP on 127.0.0.1, replication count 1: each matching entry is
// seen once from every member, also after one member is lost.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/space/main/message/GetAllEntryCountReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/main/message/QueryAllReq.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "tests/support/SpaceHarness.h"

using namespace SpaceTest;

namespace {

constexpr int ANSWER_MS = 20000;

// Issues request on member m as a local application does and waits for it.
std::string run(HarnessMember& m, SpaceReq* message, Ref<SpaceRequest>& request) {
    request = Ref<SpaceRequest>(new SpaceRequest(message, m.host->getSpaceLock(), -1, -1));
    request->setLocalClient(true);
    if (m.actor->handleObject(request.get(), 2)) return "not_issued";
    return SpaceHarness::outcome(request.get(), ANSWER_MS);
}

// How often each key came back from a query over every seeder issued on m;
// an error text in failure.
std::map<int64_t, int> queryAll(SpaceHarness& h, HarnessMember& m, const char* filter, std::string& failure) {
    std::map<int64_t, int> seen;
    Ref<Core::ResourceId> id;
    if (m.host->createRequestId(id)) {
        failure = "no request id";
        return seen;
    }
    Ref<SpaceFilter> compiled(new SpaceFilter(filter));
    Err err = compiled->initialize(SpaceHarness::MODULE);
    if (!err) err = compiled->validate(h.spaceDef()->getTupleDef(), h.spaceDef()->getKeyDef());
    if (err) {
        failure = err->toString();
        return seen;
    }
    Ref<QueryAllReq> query(new QueryAllReq(id.get(), compiled.get(), -1, -1, 0, nullptr));
    Ref<SpaceRequest> request;
    failure = run(m, query.get(), request);
    auto* gathered = dynamic_cast<QueryAllAck*>(request ? request->getResponse() : nullptr);
    if (!failure.empty() || !gathered) {
        if (failure.empty()) failure = "no gathered answer";
        return seen;
    }
    for (uint64_t a = 0; a < gathered->getAcks()->size(); ++a) {
        UniqueTupleList* rows = gathered->getAcks()->get(a)->getTuples();
        for (uint64_t r = 0; r < rows->size(); ++r) ++seen[rows->get(r)->getTuple()->getValueByName("k").getInt64()];
    }
    return seen;
}

// The sum of the per-member counts of a count over every seeder issued on m.
int64_t countAll(HarnessMember& m, const char* filter, std::string& failure) {
    Ref<Core::ResourceId> id;
    if (m.host->createRequestId(id)) {
        failure = "no request id";
        return -1;
    }
    Ref<GetAllEntryCountReq> count(new GetAllEntryCountReq());
    count->setRequestId(id.get());
    count->setFilter(filter);
    count->setEntryInstanceNum(0);
    Ref<SpaceRequest> request;
    failure = run(m, count.get(), request);
    auto* gathered = dynamic_cast<ObjectAck*>(request ? request->getResponse() : nullptr);
    auto* counts = gathered ? dynamic_cast<Core::Map*>(gathered->getObject()) : nullptr;
    if (!failure.empty() || !counts) {
        if (failure.empty()) failure = "no gathered counts";
        return -1;
    }
    int64_t total = 0;
    for (uint64_t i = 0; i < counts->size(); ++i) total += counts->getValueByPos(i)->getInt64();
    return total;
}

// Each member in turn asks for the keys whose value is 3 modulo 7.
void expectEachKeyOnce(SpaceHarness& h, int64_t keys, const std::vector<int>& askers) {
    std::map<int64_t, int> expected;
    for (int64_t k = 0; k < keys; ++k)
        if (k % 7 == 3) expected[k] = 1;
    for (int i : askers) {
        std::string failure;
        EXPECT_EQ(expected, queryAll(h, h.member(i), "v = 3", failure)) << "query from " << i;
        EXPECT_EQ("", failure) << "query from " << i;
        EXPECT_EQ(static_cast<int64_t>(expected.size()), countAll(h.member(i), "v = 3", failure))
            << "count from " << i;
        EXPECT_EQ("", failure) << "count from " << i;
        EXPECT_EQ(keys, countAll(h.member(i), "", failure)) << "count of all from " << i;
    }
}

TEST(QueryClusterTest, QueriesAndCountsFromEveryMemberSeeEachEntryOnce) {
    SpaceHarness harness;
    ASSERT_EQ("", harness.start(3));
    constexpr int64_t KEYS = 300;
    std::vector<Ref<SpaceRequest>> puts;
    for (int64_t k = 0; k < KEYS; ++k) puts.push_back(harness.issuePut(static_cast<int>(k % 3), k, k % 7));
    for (size_t n = 0; n < puts.size(); ++n) ASSERT_EQ("", SpaceHarness::outcome(puts[n].get())) << n;

    expectEachKeyOnce(harness, KEYS, {0, 1, 2});

    // Member c goes: the survivors own its keys through their replicas.
    harness.closeTransport(2);
    ASSERT_TRUE(harness.waitSeeders("a,b", SpaceHarness::WAIT_MS, {2})) << harness.views();
    expectEachKeyOnce(harness, KEYS, {0, 1});
}

}  // namespace

// Update-all over a space of three members in one process over TCP on
// 127.0.0.1, replication count 1: each seeder rewrites the entries it owns
// through ordinary writes, so every copy of a matching entry changes once
// and the others stay as they were. A clear-all likewise removes every copy
// of each entry once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/space/main/message/ClearAllReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/UpdateAllReq.h"
#include "common/space/query/filter/FilterTranslator.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/filter/UpdateStmt.h"
#include "core/collection/Map.h"
#include "tests/support/SpaceHarness.h"

using namespace SpaceTest;

namespace {

constexpr int ANSWER_MS = 20000;
constexpr int64_t KEYS = 300;

// Issues message from member m and waits for it; the sum of the members'
// counts, or -1 with failure set.
int64_t summedCounts(HarnessMember& m, SpaceReq* message, std::string& failure) {
    Ref<SpaceRequest> request(new SpaceRequest(message, m.host->getSpaceLock(), -1, -1));
    request->setLocalClient(true);
    if (m.actor->handleObject(request.get(), 2)) {
        failure = "not_issued";
        return -1;
    }
    failure = SpaceHarness::outcome(request.get(), ANSWER_MS);
    auto* gathered = dynamic_cast<ObjectAck*>(request->getResponse());
    auto* counts = gathered ? dynamic_cast<Core::Map*>(gathered->getObject()) : nullptr;
    if (!failure.empty() || !counts) {
        if (failure.empty()) failure = "no gathered counts";
        return -1;
    }
    int64_t total = 0;
    for (uint64_t i = 0; i < counts->size(); ++i) total += counts->getValueByPos(i)->getInt64();
    return total;
}

// Runs an update-all of text from member m; see summedCounts.
int64_t updateAll(SpaceHarness& h, HarnessMember& m, const char* text, bool inPlace, std::string& failure) {
    FilterTranslator translator(SpaceHarness::SPACE);
    Ref<UpdateStmt> stmt;
    Err err = translator.parse(stmt, text);
    if (!err) err = stmt->verify(h.spaceDef()->getTupleDef(), inPlace);
    Ref<Core::ResourceId> id;
    if (!err) err = m.host->createRequestId(id);
    if (err) {
        failure = err->toString();
        return -1;
    }
    Ref<UpdateAllReq> update(new UpdateAllReq(id.get(), stmt.get(), inPlace, nullptr));
    return summedCounts(m, update.get(), failure);
}

// Runs a clear-all of filter from member m; see summedCounts.
int64_t clearAll(SpaceHarness& h, HarnessMember& m, const char* filter, std::string& failure) {
    Ref<SpaceFilter> compiled(new SpaceFilter(filter));
    Err err = compiled->initialize(SpaceHarness::MODULE);
    if (!err) err = compiled->validate(h.spaceDef()->getTupleDef(), h.spaceDef()->getKeyDef());
    Ref<Core::ResourceId> id;
    if (!err) err = m.host->createRequestId(id);
    if (err) {
        failure = err->toString();
        return -1;
    }
    Ref<ClearAllReq> clear(new ClearAllReq(id.get(), compiled.get()));
    return summedCounts(m, clear.get(), failure);
}

// Each member's copies of every key hold value(k); copies counts them.
void expectValues(SpaceHarness& h, int64_t (*value)(int64_t)) {
    for (int64_t k = 0; k < KEYS; ++k) {
        int copies = 0;
        for (int i = 0; i < h.size(); ++i) {
            int64_t v = 0;
            uint32_t copy = 0;
            if (!h.stored(i, k, v, copy)) continue;
            ++copies;
            EXPECT_EQ(value(k), v) << "key " << k << " on member " << i << " copy " << copy;
        }
        EXPECT_EQ(2, copies) << "key " << k;
    }
}

TEST(UpdateAllClusterTest, EveryCopyOfEachMatchingEntryChangesOnce) {
    SpaceHarness harness;
    ASSERT_EQ("", harness.start(3));
    std::vector<Ref<SpaceRequest>> puts;
    for (int64_t k = 0; k < KEYS; ++k) puts.push_back(harness.issuePut(static_cast<int>(k % 3), k, k % 7));
    for (size_t n = 0; n < puts.size(); ++n) ASSERT_EQ("", SpaceHarness::outcome(puts[n].get())) << n;
    const int64_t matching = (KEYS - 3 + 6) / 7;

    // Puts conditional on the values read, from the first member.
    std::string failure;
    EXPECT_EQ(matching, updateAll(harness, harness.member(0), "SET v = v + 100 WHERE v = 3", false, failure));
    EXPECT_EQ("", failure);
    expectValues(harness, [](int64_t k) { return k % 7 == 3 ? int64_t{103} : k % 7; });

    // Key updates applied at each copy, from the second.
    EXPECT_EQ(matching, updateAll(harness, harness.member(1), "SET v = v + 1 WHERE v = 103", true, failure));
    EXPECT_EQ("", failure);
    expectValues(harness, [](int64_t k) { return k % 7 == 3 ? int64_t{104} : k % 7; });
}

TEST(UpdateAllClusterTest, ClearAllEmptiesEveryStore) {
    SpaceHarness harness;
    ASSERT_EQ("", harness.start(3));
    std::vector<Ref<SpaceRequest>> puts;
    for (int64_t k = 0; k < KEYS; ++k) puts.push_back(harness.issuePut(static_cast<int>(k % 3), k, k % 7));
    for (size_t n = 0; n < puts.size(); ++n) ASSERT_EQ("", SpaceHarness::outcome(puts[n].get())) << n;
    expectValues(harness, [](int64_t k) { return k % 7; });

    // From the last member, so the owner of most entries is a peer.
    std::string failure;
    EXPECT_EQ(KEYS, clearAll(harness, harness.member(2), "", failure));
    EXPECT_EQ("", failure);
    for (int i = 0; i < harness.size(); ++i) {
        HarnessMember& m = harness.member(i);
        EXPECT_EQ(0u, m.read<uint64_t>([&] { return m.store->getEntryListSize(); }, 1)) << "member " << i;
        for (int64_t k = 0; k < KEYS; ++k) {
            int64_t v = 0;
            uint32_t copy = 0;
            EXPECT_FALSE(harness.stored(i, k, v, copy)) << "key " << k << " on member " << i << " copy " << copy;
        }
    }
}

}  // namespace

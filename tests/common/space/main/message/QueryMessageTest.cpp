// Query and cursor messages: batching of a member's answer, the filter text
// given back on decoding, and the cursors' defined defaults.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/space/main/message/MessageFixtures.h"

namespace {

using namespace TestMessages;
using Core::Ref;

class QueryMessageTest : public ::testing::Test {
protected:
    Fixture space;

    // count tuples of the fixture's tuple (about 40 bytes of image each).
    Ref<ResultSet> resultsOf(uint64_t count) {
        Ref<ResultSet> results(new ResultSet());
        for (uint64_t i = 0; i < count; ++i) results->add(space.unique(i).get());
        return results;
    }
    Block filled(const char* name) {
        for (const Case& c : allCases())
            if (std::string(c.name) == name) return split(encode(*c.make(space, true)));
        ADD_FAILURE() << name;
        return Block();
    }
};

TEST_F(QueryMessageTest, AnswersTravelInBatchesOfAtMost100001Tuples) {
    QueryReq request;
    space.base(&request, false);
    Ref<ResultSet> results = resultsOf(100002);
    QueryAck first(&request, results.get(), Fixture::member(1), false);
    EXPECT_EQ(100001u, first.getTuples()->size());
    EXPECT_FALSE(first.isLast());
    QueryAck second(&request, results.get(), Fixture::member(1), false);
    EXPECT_EQ(1u, second.getTuples()->size());
    EXPECT_TRUE(second.isLast());
    EXPECT_EQ(space.id(100001)->toString(), second.getTuples()->get(0)->getId()->toString());

    // An empty result is one empty batch flagged last, with or without all.
    for (bool all : {false, true}) {
        Ref<ResultSet> none = resultsOf(0);
        QueryAck empty(&request, none.get(), Fixture::member(1), all);
        EXPECT_EQ(0u, empty.getTuples()->size());
        EXPECT_TRUE(empty.isLast());
    }
    // With all, everything in one batch.
    Ref<ResultSet> many = resultsOf(100002);
    QueryAck whole(&request, many.get(), Fixture::member(1), true);
    EXPECT_EQ(100002u, whole.getTuples()->size());
    EXPECT_TRUE(whole.isLast());
}

TEST_F(QueryMessageTest, ATupleThatWouldPassTheSizeBoundStartsTheNextBatch) {
    // Each tuple counts its image size plus 100, the batch 100 more.
    const int64_t each = static_cast<int64_t>(space.tuple->getImageSize()) + 100;
    Ref<ResultSet> results = resultsOf(5);
    UniqueTupleList batch;
    QueryAck::takeBatch(*results, batch, false, 100 + 2 * each);
    EXPECT_EQ(2u, batch.size());
    EXPECT_EQ(2u, results->getPosition());
    UniqueTupleList next;
    QueryAck::takeBatch(*results, next, false, 100 + 2 * each + 1);
    EXPECT_EQ(2u, next.size());
    // One tuple larger than the bound still goes, alone.
    UniqueTupleList alone;
    QueryAck::takeBatch(*results, alone, false, 10);
    EXPECT_EQ(1u, alone.size());
    EXPECT_TRUE(results->isAtEnd());
}

TEST_F(QueryMessageTest, QueryAndCursorRequestsGiveTheirFilterItsTextBack) {
    const struct {
        const char* name;
        SpaceFilter* (*filter)(Core::Object*);
    } cases[] = {
        {"QueryReq", [](Core::Object* o) { return dynamic_cast<QueryReq*>(o)->getSpaceFilter(); }},
        {"QueryAllReq", [](Core::Object* o) { return dynamic_cast<QueryAllReq*>(o)->getSpaceFilter(); }},
        {"CursorReq", [](Core::Object* o) { return dynamic_cast<CursorReq*>(o)->getSpaceFilter(); }},
        {"CursorAllReq", [](Core::Object* o) { return dynamic_cast<CursorAllReq*>(o)->getSpaceFilter(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Core::Object> read = decodeAs(c.name, filled(c.name).whole());
        ASSERT_TRUE(read);
        SpaceFilter* filter = c.filter(read.get());
        ASSERT_NE(nullptr, filter);
        EXPECT_EQ("name = 'seven'", filter->getFilter().str());
        EXPECT_EQ("name = 'seven'", filter->getQueryStmt()->getQueryText().str());
    }
    // Cut after the limit: no filter and no parent; cut after the base: the
    // transaction item is missing.
    Ref<QueryReq> cut = decodeTo<QueryReq>("QueryReq", filled("QueryReq").join(6));
    ASSERT_TRUE(cut);
    EXPECT_EQ(nullptr, cut->getSpaceFilter());
    EXPECT_EQ(nullptr, cut->getParentRequestId());
    EXPECT_EQ(100, cut->getLimit());
    EXPECT_FALSE(decodeAs("QueryReq", filled("QueryReq").join(1)));
}

TEST_F(QueryMessageTest, CursorsHaveDefinedDefaultsAndTheirOwnDumps) {
    CursorReq fresh;
    EXPECT_EQ(-1, fresh.getVersionId());
    EXPECT_EQ(0, fresh.getPrefetch());
    CursorAck ack;
    EXPECT_EQ(-1, ack.getVersionId());
    EXPECT_EQ(4294967295u, ack.getSeederViewNum());
    ASSERT_NE(nullptr, ack.getTuples());
    CursorAllReq all;
    ASSERT_NE(nullptr, all.getLastTuples());

    // The first page: no last tuple, version -1 from the fresh state.
    Ref<CursorNodeState> start(new CursorNodeState());
    CursorReq first(space.id(1).get(), nullptr, start.get(), nullptr, nullptr, 10);
    Block b = split(encode(first));
    EXPECT_EQ(TestWire::bytes("00"), b.items[2]);
    EXPECT_EQ(TestWire::bytes("04 ffffffff"), b.items[4]);
    EXPECT_EQ(TestWire::bytes("00"), b.items[10]);  // no filter
    std::ostringstream text;
    first.streamOut(text, Core::FORMAT_EXPANDED, 0);
    EXPECT_NE(std::string::npos, text.str().find("\n\t</last_tuple>\n\t</transaction>\n</CursorReq>\n"));
    EXPECT_FALSE(first.isWriteReq());

    // The page's member id comes after the view number and the version id.
    Block page = filled("CursorAck");
    EXPECT_EQ(TestWire::bytes("08 00000007"), page.items[2]);
    EXPECT_EQ(TestWire::bytes("04 00000008"), page.items[3]);

    // Definitions reach the carried tuples, never the request's own.
    Ref<CursorAllReq> read = decodeTo<CursorAllReq>("CursorAllReq", filled("CursorAllReq").whole());
    ASSERT_TRUE(read);
    read->setKeyTuple(Ref<Core::Tuple>(new Core::Tuple()).get());
    read->setTupleDef(space.def.get());
    EXPECT_EQ(nullptr, read->getKeyTuple()->getTupleDef());
    CursorNodeState* state = read->getLastTuples()->get(Fixture::member(3).toString());
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(space.def.get(), state->getLastTuple()->getTuple()->getTupleDef());
    EXPECT_EQ(5, state->getVersionId());
}

TEST_F(QueryMessageTest, UniqueTuplesAreIdentifiedByTheirEntryId) {
    Ref<UniqueTuple> a = space.unique(1);
    Ref<UniqueTuple> same(new UniqueTuple(space.other.get(), space.id(1).get(), 5, true, 2));
    EXPECT_EQ(0, a->compare(same.get()));
    EXPECT_EQ(-1, a->compare(space.unique(2).get()));
    UniqueTuple bare(nullptr, space.id(3).get(), 0, false, 0);
    Block b = split(encode(bare));
    EXPECT_EQ(TestWire::bytes("00"), b.items[1]);
    std::ostringstream text;
    bare.streamOut(text, Core::FORMAT_EXPANDED, 0);
    EXPECT_EQ(std::string::npos, text.str().find("<Tuple"));
    // Cut after the tuple: the registry's defaults.
    Ref<UniqueTuple> read(new UniqueTuple());
    ASSERT_EQ(0, TestWire::decode(*read, split(encode(*same)).join(2)));
    EXPECT_EQ(0, read->getTtl());
    EXPECT_FALSE(read->isKeyTuple());
    EXPECT_EQ(4294967295u, read->getInstanceNum());
    read->setTupleDef(space.def.get());
    EXPECT_EQ(space.def.get(), read->getTuple()->getTupleDef());
}

TEST_F(QueryMessageTest, ResultListsCountTheirWholeTuplesAndHoldTheirDefinition) {
    UniqueTupleList list;
    list.add(space.unique(1).get());
    list.add(Ref<UniqueTuple>(new UniqueTuple(space.key.get(), space.id(2).get(), 0, true, 0)).get());
    list.add(space.unique(3).get());
    EXPECT_EQ(0, list.getValueTupleCount());
    UniqueTupleList read;
    ASSERT_EQ(0, TestWire::decode(read, encode(list)));
    EXPECT_EQ(3u, read.size());
    EXPECT_EQ(2, read.getValueTupleCount());
    Ref<Core::TupleDef> other = TestEntries::makeDef();
    read.get(1)->getTuple()->setTupleDef(other.get());
    read.setTupleDef(space.def.get());
    EXPECT_EQ(space.def.get(), read.getTupleDef());
    EXPECT_EQ(space.def.get(), read.get(0)->getTuple()->getTupleDef());
    EXPECT_EQ(other.get(), read.get(1)->getTuple()->getTupleDef());
}

}  // namespace

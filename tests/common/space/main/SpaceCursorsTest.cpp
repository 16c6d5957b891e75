#include <gtest/gtest.h>

#include <string>

#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/CursorAck.h"
#include "common/space/main/message/CursorAllReq.h"
#include "common/space/main/message/CursorReq.h"
#include "common/space/main/message/GetEntriesReq.h"
#include "common/space/main/message/MapAck.h"
#include "common/space/main/message/MapReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/main/result/CursorNodeState.h"
#include "common/space/query/main/result/CursorNodeStateMap.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleDef.h"
#include "core/collection/Vector.h"
#include "tests/common/space/main/AnsweringSpace.h"

namespace {

using Core::Ref;
using Core::StringValue;
using SpaceFacadeTest::AnsweringSpace;
using SpaceFacadeTest::member;
using SpaceFacadeTest::nack;
typedef Ref<Core::Exception> Err;

std::string code(const Err& err) { return err ? err->getRootCause().str() : std::string(); }

// A space "s" (key k long, v long) whose write and query time-outs are
// 1 s and 0.5 s, that is 20 and 10 lives.
Ref<FullSpaceDef> timedDef() {
    Ref<Core::TupleDef> tuple(new Core::TupleDef());
    tuple->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("k", Core::FieldDef::FIELD_LONG)).get());
    tuple->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("v", Core::FieldDef::FIELD_LONG, true)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->addFieldName("k");
    EXPECT_FALSE(tuple->build(key.get()));
    Ref<SpaceDef> spaceDef(new SpaceDef());
    spaceDef->setWriteTimeout(1000);
    spaceDef->setQueryTimeout(500);
    Ref<Core::StringList> distribution(new Core::StringList());
    Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
    Ref<FullSpaceDef> def(new FullSpaceDef());
    EXPECT_FALSE(def->initialize(spaceDef.get(), tuple.get(), key.get(), distribution.get(), indexes.get()));
    return def;
}

struct SpaceCursorsTest : ::testing::Test {
    Ref<AnsweringSpace> space{new AnsweringSpace()};
    Ref<FullSpaceDef> def = timedDef();
    Ref<SpaceFilter> filter{new SpaceFilter(StringValue("v > 1 order by k"))};
    SpaceCursorsTest() { space->setFullSpaceDef(def.get()); }
    SpaceRequest* last() { return space->posted.back().get(); }
};

TEST_F(SpaceCursorsTest, PagesOfEverySeederAreReadableWithTheSpacesTupleDefinition) {
    space->answer = [](SpaceReq*) {
        Ref<Core::HashMap> pages(new Core::HashMap());
        for (const Core::MemberId& seeder : {member(21), member(22)}) {
            Ref<CursorAck> page(new CursorAck());
            pages->insert(Core::Value::fromString(seeder.toString()), Core::Value(static_cast<Core::Object*>(page.get())));
        }
        return Ref<SpaceRsp>(new ObjectAck(nullptr, pages.get()));
    };
    Ref<CursorNodeStateMap> positions(new CursorNodeStateMap());
    Ref<Core::Map> pages;
    ASSERT_FALSE(space->cursorGet(pages, positions.get(), filter.get(), nullptr, 50, 1));
    ASSERT_TRUE(pages);
    EXPECT_EQ(2u, pages->size());
    for (Core::MapConstIter it = pages->begin(); it != pages->end(); ++it) {
        auto* page = dynamic_cast<CursorAck*>(it.value()->getObject());
        ASSERT_TRUE(page);
        EXPECT_EQ(def->getTupleDef(), page->getTuples()->getTupleDef());
    }
    auto* sent = dynamic_cast<CursorAllReq*>(last()->getMessage());
    ASSERT_TRUE(sent);
    EXPECT_EQ(positions.get(), sent->getLastTuples());
    EXPECT_EQ(1, sent->getEntryScope());
    EXPECT_EQ(50, sent->getPrefetch());
    EXPECT_TRUE(sent->isForReady());
    EXPECT_EQ(20, last()->getInitialProtocolLives());
    EXPECT_TRUE(last()->isStopwatch());

    // A seeder's refusal is the call's; the pages held stay.
    space->answer = [](SpaceReq*) { return nack("bad_query"); };
    Err err = space->cursorGet(pages, positions.get(), filter.get(), nullptr, 50, 0);
    EXPECT_EQ("bad_query", code(err));
    EXPECT_EQ(2u, pages->size());
}

TEST_F(SpaceCursorsTest, OnePositionAsksItsMemberAndClearsThePageOnRefusal) {
    Ref<CursorNodeState> position(new CursorNodeState(nullptr, member(22), 7, 3));
    space->answer = [](SpaceReq*) { return Ref<SpaceRsp>(new CursorAck()); };
    Ref<CursorAck> page;
    ASSERT_FALSE(space->cursorGet(page, position.get(), filter.get(), nullptr, 10));
    ASSERT_TRUE(page);
    EXPECT_EQ(def->getTupleDef(), page->getTuples()->getTupleDef());
    auto* sent = dynamic_cast<CursorReq*>(last()->getMessage());
    ASSERT_TRUE(sent);
    EXPECT_EQ(member(22), sent->getMemberId());
    EXPECT_EQ(7, sent->getVersionId());
    EXPECT_FALSE(sent->getParentRequestId());
    EXPECT_TRUE(sent->isForReady());

    const struct {
        const char* name;
        Ref<SpaceRsp> answer;
        const char* code;
    } refusals[] = {
        {"nack", nack("protocol_timeout"), "protocol_timeout"},
        {"another answer", Ref<SpaceRsp>(new QueryAllAck()), "bad_rsp"},
        {"no answer", Ref<SpaceRsp>(), "no_rsp"},
    };
    for (const auto& r : refusals) {
        page = new CursorAck();
        Ref<SpaceRsp> answer = r.answer;
        space->answer = [answer](SpaceReq*) { return answer; };
        Err err = space->cursorGet(page, position.get(), filter.get(), nullptr, 10);
        EXPECT_EQ(r.code, code(err)) << r.name;
        EXPECT_FALSE(page) << r.name;
    }
    // Nothing is sent without a filter or a position.
    const size_t before = space->posted.size();
    EXPECT_EQ("invalid_arg", code(space->cursorGet(page, position.get(), nullptr, nullptr, 10)));
    EXPECT_EQ("invalid_arg", code(space->cursorGet(page, nullptr, filter.get(), nullptr, 10)));
    EXPECT_EQ(before, space->posted.size());
}

TEST_F(SpaceCursorsTest, LocalEntriesAndTupleSizeNeverTimeOut) {
    Ref<Core::Vector> target(new Core::Vector());
    space->answer = [](SpaceReq* req) {
        auto* ask = dynamic_cast<GetEntriesReq*>(req);
        return Ref<SpaceRsp>(new ObjectAck(req, ask ? ask->getContainer() : nullptr));
    };
    Ref<Core::Object> result;
    ASSERT_FALSE(space->getLocalEntries(result, target.get(), 0, StringValue("v > 1")));
    EXPECT_EQ(target.get(), result.get());
    auto* sent = dynamic_cast<GetEntriesReq*>(last()->getMessage());
    ASSERT_TRUE(sent);
    EXPECT_EQ("v > 1", sent->getFilter().str());
    EXPECT_FALSE(sent->isForReady());
    EXPECT_EQ(SpaceRequest::ETERNAL_LIFE, last()->getInitialProtocolLives());
    EXPECT_EQ(SpaceRequest::ETERNAL_LIFE, last()->getInitialSpaceLives());
    EXPECT_FALSE(last()->isStopwatch());

    space->answer = [](SpaceReq* req) {
        Ref<MapAck> ack(new MapAck(dynamic_cast<MapReq*>(req)));
        ack->getMap()->insert(Core::Value("size"), Core::Value(static_cast<uint64_t>(4096)));
        ack->getMap()->insert(Core::Value("count"), Core::Value(static_cast<uint64_t>(32)));
        return Ref<SpaceRsp>::share(ack.get());
    };
    Ref<Core::Map> sizes;
    ASSERT_FALSE(space->getTupleSize(sizes));
    ASSERT_TRUE(sizes);
    EXPECT_EQ(4096, sizes->getValue(Core::Value("size"))->getInt64());
    EXPECT_EQ(32, sizes->getValue(Core::Value("count"))->getInt64());
    auto* asked = dynamic_cast<MapReq*>(last()->getMessage());
    ASSERT_TRUE(asked);
    ASSERT_TRUE(asked->getName().getString());
    EXPECT_STREQ("tuple_size", asked->getName().getString()->c_str());
    EXPECT_FALSE(asked->isForReady());
    EXPECT_EQ(SpaceRequest::ETERNAL_LIFE, last()->getInitialProtocolLives());
    EXPECT_EQ(SpaceRequest::ETERNAL_LIFE, last()->getInitialSpaceLives());

    space->answer = [](SpaceReq*) { return nack("peer_invalid"); };
    Ref<Core::Map> kept = sizes;
    EXPECT_EQ("peer_invalid", code(space->getTupleSize(sizes)));
    EXPECT_EQ(kept.get(), sizes.get());
    EXPECT_EQ("peer_invalid", code(space->getLocalEntries(result, target.get(), 0, StringValue())));
}

TEST_F(SpaceCursorsTest, LocalQueryLivesTheDefaultTimeOutWhateverTheQueryTimeOut) {
    space->answer = [](SpaceReq*) { return Ref<SpaceRsp>(new QueryAllAck()); };
    Ref<QueryAckList> answers;
    bool partial = false;
    ASSERT_FALSE(space->query(answers, partial, nullptr, -1, -1, 0, filter.get(), false));
    EXPECT_EQ(10, last()->getInitialProtocolLives());
    space->answer = [](SpaceReq*) { return Ref<SpaceRsp>(new QueryAck()); };
    Ref<QueryAck> local;
    ASSERT_FALSE(space->queryLocal(local, nullptr, -1, -1, 0, filter.get(), false));
    EXPECT_EQ(1200, last()->getInitialProtocolLives());
}

TEST_F(SpaceCursorsTest, StatisticsSizeWithoutAStatisticsSpaceFails) {
    unsigned long count = 99;
    Err err = space->getEntryHandlesCount(count, 0);
    ASSERT_TRUE(err);
    EXPECT_EQ("peer_not_initialized", code(err));
    EXPECT_EQ("space stats not available", err->getRootMsg().str());
    EXPECT_EQ(0u, count);
    EXPECT_TRUE(space->posted.empty());
}

}  // namespace

// The rules particular to some classes: conditions that arrive damaged, the
// constructors that copy identities and routes, reset and setFrom, the dumps
// and the reading rules that differ from item to item.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/space/main/message/MessageFixtures.h"
#include "common/space/main/message/PeerChangeReq.h"

namespace {

using namespace TestMessages;
using Core::Ref;

std::string dump(const Core::Object& o) {
    std::ostringstream out;
    o.streamOut(out, Core::FORMAT_EXPANDED, 0);
    return out.str();
}

class MessageRulesTest : public ::testing::Test {
protected:
    Fixture space;

    // The filled message of a class with one of its items replaced.
    std::string withItem(const char* name, size_t index, const std::string& item) {
        for (const Case& c : allCases()) {
            if (std::string(c.name) != name) continue;
            Block b = split(encode(*c.make(space, true)));
            b.items.at(index) = item;
            return b.whole();
        }
        ADD_FAILURE() << name;
        return std::string();
    }
};

TEST_F(MessageRulesTest, ADamagedConditionRefusesTheRequestWhileOtherItemsReadAsAbsent) {
    const std::string otherObject = encode(*space.id(77));
    const std::string scalar = TestWire::bytes("04 00000001");
    const std::string tupleObject = encode(*space.tuple);
    const struct {
        const char* name;
        size_t item;
        std::string bytes;
        bool refused;
    } cases[] = {
        // PutReq: 1 tuple, 2 compare tuple, 3 transaction, 4 lock id, 19 filter node
        {"PutReq", 19, otherObject, true},
        {"PutReq", 19, scalar, true},
        {"PutReq", 3, tupleObject, true},
        {"PutReq", 2, otherObject, true},
        {"PutReq", 1, otherObject, true},
        {"PutReq", 4, tupleObject, false},
        {"PutReq", 19, TestWire::bytes("00"), false},
        // TakeReq: 1 transaction, 2 lock id, 16 filter node
        {"TakeReq", 1, scalar, true},
        {"TakeReq", 16, otherObject, true},
        {"TakeReq", 2, scalar, false},
        // LockReq: 1 transaction, 2 lock id, 7 filter node
        {"LockReq", 1, tupleObject, true},
        {"LockReq", 7, otherObject, true},
        {"LockReq", 2, tupleObject, true},
        // GetReq: 1 transaction, 6 filter node, 7 field names
        {"GetReq", 6, scalar, true},
        {"GetReq", 1, scalar, true},
        {"GetReq", 7, otherObject, false},
        // UnlockReq: 1 transaction (0 or a block that must be an id)
        {"UnlockReq", 1, tupleObject, true},
        // UpdateReq: 1 operation (any operation class, never absent), 2 transaction
        {"UpdateReq", 1, TestWire::bytes("00"), true},
        {"UpdateReq", 1, otherObject, true},
        {"UpdateReq", 2, tupleObject, true},
        // UpdateKeyReq: 1 assignments, 2 transaction, 3 lock id, 5 filter node
        {"UpdateKeyReq", 1, TestWire::bytes("00"), true},
        {"UpdateKeyReq", 2, otherObject, false},
        {"UpdateKeyReq", 2, tupleObject, true},
        {"UpdateKeyReq", 3, tupleObject, false},
        {"UpdateKeyReq", 5, otherObject, true},
        // UpdateAllReq: 1 statement, 2 parent request id
        {"UpdateAllReq", 1, otherObject, true},
        {"UpdateAllReq", 2, tupleObject, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " item " + std::to_string(c.item));
        Ref<Core::Object> read = decodeAs(c.name, withItem(c.name, c.item, c.bytes));
        EXPECT_EQ(c.refused, !read);
    }
    Ref<PutReq> put = decodeTo<PutReq>("PutReq", withItem("PutReq", 4, tupleObject));
    ASSERT_TRUE(put);
    EXPECT_EQ(nullptr, put->getLockId());
    EXPECT_NE(nullptr, put->getFilterNode());
    Ref<GetReq> get = decodeTo<GetReq>("GetReq", withItem("GetReq", 7, otherObject));
    ASSERT_TRUE(get);
    EXPECT_EQ(nullptr, get->getFieldNames());
}

TEST_F(MessageRulesTest, OptionalEntriesAndTheLockAcknowledgementsFlag) {
    // The absent byte reads as no entry; a byte past the tags fails.
    Ref<TakeAck> take = decodeTo<TakeAck>("TakeAck", withItem("TakeAck", 1, TestWire::bytes("00")));
    ASSERT_TRUE(take);
    EXPECT_EQ(nullptr, take->getEntry());
    EXPECT_FALSE(decodeAs("TakeAck", withItem("TakeAck", 1, TestWire::bytes("12"))));
    // Another item where the flag is due is left for the end of the block.
    for (const char* name : {"LockAck", "UnlockAck"}) {
        Ref<Core::Object> read = decodeAs(name, withItem(name, 2, TestWire::bytes("05 0000000000000001")));
        ASSERT_TRUE(read) << name;
        EXPECT_FALSE(dynamic_cast<LockAck*>(read.get()) ? dynamic_cast<LockAck*>(read.get())->isComplete()
                                                         : dynamic_cast<UnlockAck*>(read.get())->isComplete());
    }
    // A forwarded block must name a registered request class.
    EXPECT_FALSE(decodeAs("ForwardReq", withItem("ForwardReq", 1, encode(*allCases()[0].make(space, true)))));
    const std::string unknown = TestWire::bytes("10 00000008") + std::string("NoSuchR", 8) + TestWire::bytes("11");
    EXPECT_FALSE(decodeAs("ForwardReq", withItem("ForwardReq", 1, unknown)));
}

TEST_F(MessageRulesTest, ACutPutKeepsTheDocumentedDefaults) {
    Block b = split(encode(*allCases()[8].make(space, true)));
    ASSERT_EQ(20u, b.items.size());
    Ref<PutReq> put = decodeTo<PutReq>("PutReq", b.join(5));
    ASSERT_TRUE(put);
    EXPECT_EQ(-1, put->getTtl());
    EXPECT_EQ(-1, put->getLockTtl());
    EXPECT_EQ(0, put->getLogNum());
    EXPECT_TRUE(put->isCheckMiss());
    EXPECT_TRUE(put->isDoOverwrite());
    EXPECT_FALSE(put->isDoCompare() || put->isDoLock() || put->isLoad() || put->hasLogNum());
    EXPECT_TRUE(put->getFilter().isEmpty());
    EXPECT_EQ(nullptr, put->getFilterNode());
    // The request base itself cut after the view number: every flag false.
    Block base = split(b.items[0]);
    b.items[0] = base.join(8);
    put = decodeTo<PutReq>("PutReq", b.whole());
    ASSERT_TRUE(put);
    EXPECT_EQ(12u, put->getViewNum());
    EXPECT_FALSE(put->isViewNumSet() || put->isSynced() || put->isLockWait() || put->isRetry() ||
                 put->isForLoading() || put->isForReady() || put->isRouted() || put->isUndoOnFailure());
}

TEST_F(MessageRulesTest, EmptyTextsAndAbsentObjectsHaveTheirSmallestItems) {
    PutReq put(space.id(1).get(), space.tuple.get(), nullptr, nullptr, -1, -1, "", nullptr);
    Block b = split(encode(put));
    EXPECT_EQ(TestWire::bytes("0e 00000001 00"), b.items[18]);
    EXPECT_EQ(TestWire::bytes("00"), b.items[19]);
    EXPECT_EQ(TestWire::bytes("00"), b.items[2]);
    EXPECT_TRUE(put.isDoCompare() == false && put.getKeyTuple() != nullptr);
    EXPECT_EQ(space.tuple->getDigest(), put.getDigest());

    PutReq compare(space.id(1).get(), space.tuple.get(), nullptr, nullptr, nullptr, -1, -1, "", nullptr);
    EXPECT_TRUE(compare.isDoCompare());
    EXPECT_EQ(TestWire::bytes("00"), split(encode(compare)).items[2]);

    LockReq lock(space.id(1).get(), space.key.get(), nullptr, space.id(2).get(), -1, "", nullptr);
    EXPECT_EQ(TestWire::bytes("0e 00000001 00"), split(encode(lock)).items[5]);

    // A sync get is its own header around a whole get block.
    SyncGetReq sync;
    space.base(&sync, false);
    GetReq get;
    space.base(&get, false);
    EXPECT_EQ(TestWire::bytes("10 0000000b") + std::string("SyncGetReq", 11) + encode(get) + TestWire::bytes("11"),
              encode(sync));
}

TEST_F(MessageRulesTest, ResponsesAndCompletionsCopyTheIdentityTheyAreMadeFrom) {
    PutReq fresh;
    space.base(&fresh, false);
    SpaceAck ack(&fresh);
    EXPECT_EQ(4294967295u, ack.getInstanceNum());
    EXPECT_EQ(4294967295u, ack.getViewNum());
    EXPECT_EQ(fresh.getRequestId(), ack.getRequestId());

    PutReq write;
    space.base(&write, true);
    CompleteReq fromRequest(&write);
    ASSERT_NE(nullptr, fromRequest.getRoute());
    const Route::Entries& entries = fromRequest.getRoute()->getEntries();
    ASSERT_EQ(3u, entries.size());
    for (uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Fixture::member(static_cast<uint16_t>(3 - i)), entries[i].m_memberId);
        EXPECT_EQ(static_cast<int32_t>(2 - i), entries[i].m_position);
    }
    EXPECT_EQ(write.getEntryRequestId(), fromRequest.getEntryRequestId());
    EXPECT_TRUE(fromRequest.isWriteReq());

    SpaceAck writeAck(&write);
    CompleteReq fromAck(&writeAck);
    EXPECT_EQ(nullptr, fromAck.getEntryRequestId());
    EXPECT_EQ(3u, fromAck.getRoute()->size());
    Ref<Core::Exception> error(new Core::Exception(SpaceErrors::ENTRY_LOCKED, "F.cpp", 1, "put"));
    SpaceNack failure(&write, error.get());
    EXPECT_TRUE(failure.isUndoOnFailure());
    EXPECT_NE(error.get(), failure.getException());
    CompleteReq fromFailure(&failure, true);
    EXPECT_EQ(write.getEntryRequestId(), fromFailure.getEntryRequestId());
    EXPECT_TRUE(fromFailure.isUndoOnFailure());

    ForwardReq forward(&write);
    EXPECT_EQ(write.getRequestId(), forward.getRequestId());
    EXPECT_EQ(nullptr, forward.getKeyTuple());
    EXPECT_EQ(0u, forward.getLives().m_childIndex);
    EXPECT_FALSE(forward.getLives().m_isSelfManaged);
    ForwardReq other(&fresh);
    EXPECT_EQ(0, forward.compare(&other));
    EXPECT_EQ(-1, forward.compare(Ref<ForwardReq>(new ForwardReq(
                                      Ref<CancelReq>(new CancelReq(space.id(2).get(), nullptr)).get())).get()));
}

TEST_F(MessageRulesTest, ResetDropsAComputedRouteAndKeepsAFixedOne) {
    for (bool fixed : {false, true}) {
        PutReq put;
        space.base(&put, true);
        put.getRoute()->setFixed(fixed);
        put.reset();
        EXPECT_EQ(fixed, put.getRoute() != nullptr);
        EXPECT_EQ(4294967295u, put.getViewNum());
        EXPECT_EQ(4294967295u, put.getInstanceNum());
        EXPECT_FALSE(put.isViewNumSet() || put.isSynced());
        EXPECT_TRUE(put.isRetry());
    }
    PutReq from;
    space.base(&from, true);
    TakeReq to;
    to.setFrom(from);
    EXPECT_TRUE(to.isLockWait() && to.isForLoading() && to.isForReady() && to.isRouted() && to.isUndoOnFailure());
    EXPECT_FALSE(to.isViewNumSet() || to.isSynced() || to.isRetry());
}

TEST_F(MessageRulesTest, ATupleDefinitionGoesOnlyToTuplesWithout) {
    Ref<Core::Object> read = decodeAs("PutReq", encode(*allCases()[8].make(space, true)));
    auto* put = dynamic_cast<PutReq*>(read.get());
    ASSERT_TRUE(put);
    EXPECT_EQ(nullptr, put->getTuple()->getTupleDef());
    put->setTupleDef(space.def.get());
    EXPECT_EQ(space.def.get(), put->getKeyTuple()->getTupleDef());
    EXPECT_EQ(space.def.get(), put->getTuple()->getTupleDef());
    EXPECT_EQ(space.def.get(), put->getCompareTuple()->getTupleDef());
    EXPECT_EQ(Core::Value("seven"), put->getTuple()->getValueByName("name"));

    Ref<Core::Object> ackRead = decodeAs("PutAck", encode(*allCases()[9].make(space, true)));
    auto* ack = dynamic_cast<PutAck*>(ackRead.get());
    ASSERT_TRUE(ack);
    ack->setTupleDef(space.def.get());
    EXPECT_EQ(space.def.get(), ack->getNewEntry()->getValueTuple()->getTupleDef());
    EXPECT_EQ(space.def.get(), ack->getOldEntry()->getValueTuple()->getTupleDef());
}

TEST_F(MessageRulesTest, DumpsShowNumbersAndFlagsAsDocumented) {
    SpaceReq fresh(space.id(1).get(), nullptr, 5);
    const std::string expected =
        "<SpaceReq>\n\t<request_id> <ResourceId> " + space.id(1)->toString().str() +
        " </ResourceId> </request_id>\n\t<digest> 5 </digest>\n"
        "\t<instance_num> 4294967295 </instance_num>\n\t<view_num> 4294967295 </view_num>\n"
        "\t<is_view_num_set> false </is_view_num_set>\n\t<is_synced> false </is_synced>\n"
        "\t<is_lock_wait> false </is_lock_wait>\n\t<is_retry> false </is_retry>\n"
        "\t<for_loading> false </for_loading>\n\t<for_ready> false </for_ready>\n"
        "\t<is_routed> false </is_routed>\n\t<undo_on_failure> false </undo_on_failure>\n"
        "</SpaceReq>";
    EXPECT_EQ(expected, dump(fresh));
    PeerChangeReq change(space.id(1).get(), PeerChangeReq::JOIN, false);
    EXPECT_STREQ("SpaceReq", change.getCommonType().getName());
    EXPECT_EQ(0u, dump(change).find("<SpaceReq>\n"));

    Ref<Core::Exception> error(new Core::Exception(SpaceErrors::ENTRY_LOCKED, "F.cpp", 1, "put"));
    PutReq undo;
    space.base(&undo, true);
    EXPECT_NE(std::string::npos, dump(SpaceNack(&undo, error.get())).find("\t<undo_on_failure> 1 </undo_on_failure>\n"));

    TakeReq take(space.id(1).get(), space.key.get(), nullptr, space.id(3).get(), 700, "", nullptr);
    take.setLockScope(true);
    take.setDoClear(true);
    const std::string text = dump(take);
    EXPECT_EQ(0u, text.find("<TakeReq>\n\t<SpaceReq>\n"));
    EXPECT_NE(std::string::npos, text.find("\t<transactionId> null </transactionId>\n"));
    EXPECT_NE(std::string::npos, text.find("\t<lockTtl> 700 </lockTtl>\n\t<lockScope> 1 </lockScope>\n"));
    EXPECT_NE(std::string::npos, text.find("\t<doClear> true </doClear>\n\t<doTombstone> false </doTombstone>\n</TakeReq>"));

    for (bool withOld : {false, true}) {
        PutAck ack(&undo, space.entry(8).get(), withOld ? space.entry(9).get() : nullptr);
        const std::string ackText = dump(ack);
        EXPECT_EQ(0u, ackText.find("<PutAck>\n\t<key_tuple>\n"));
        EXPECT_EQ(withOld, ackText.find("<old_entry>") != std::string::npos);
    }
}

}  // namespace

namespace {

using namespace TestMessages;
using Core::Ref;

class BulkMessageTest : public ::testing::Test {
protected:
    Fixture space;
    Block filled(const char* name) {
        for (const Case& c : allCases())
            if (std::string(c.name) == name) return split(encode(*c.make(space, true)));
        ADD_FAILURE() << name;
        return Block();
    }
};

TEST_F(BulkMessageTest, ClearRequestsGiveTheirFilterItsTextBack) {
    for (const char* name : {"ClearAllReq", "ClearReq"}) {
        SCOPED_TRACE(name);
        Ref<Core::Object> read = decodeAs(name, filled(name).whole());
        ASSERT_TRUE(read);
        SpaceFilter* filter = std::string(name) == "ClearReq" ? Core::ref_cast<ClearReq>(read)->getSpaceFilter()
                                                               : Core::ref_cast<ClearAllReq>(read)->getSpaceFilter();
        ASSERT_NE(nullptr, filter);
        EXPECT_EQ("name = 'seven'", filter->getFilter().str());
        ASSERT_NE(nullptr, filter->getQueryStmt());
        EXPECT_EQ("name = 'seven'", filter->getQueryStmt()->getQueryText().str());
    }
    // Cut after the text: the fan-out compiles the text; a seeder's clear
    // needs its filter item.
    Ref<ClearAllReq> all = decodeTo<ClearAllReq>("ClearAllReq", filled("ClearAllReq").join(2));
    ASSERT_TRUE(all);
    EXPECT_EQ(nullptr, all->getSpaceFilter());
    EXPECT_EQ("name = 'seven'", all->getFilter().str());
    EXPECT_FALSE(decodeAs("ClearReq", filled("ClearReq").join(2)));
    // A filter of another class reads as none; the reserved place takes only
    // the absent byte.
    Block clear = filled("ClearReq");
    clear.items[3] = encode(*space.id(5));
    Ref<ClearReq> other = decodeTo<ClearReq>("ClearReq", clear.whole());
    ASSERT_TRUE(other);
    EXPECT_EQ(nullptr, other->getSpaceFilter());
    clear.items[2] = TestWire::bytes("01 00");
    EXPECT_FALSE(decodeAs("ClearReq", clear.whole()));
}

TEST_F(BulkMessageTest, ASeedersClearNamesTheClearOfTheWholeSpaceAsItsParent) {
    Ref<ClearAllReq> all(new ClearAllReq(space.id(9).get(), space.spaceFilter().get()));
    ClearReq seeder(space.id(10).get(), all.get(), 6);
    EXPECT_EQ(all->getRequestId(), seeder.getParentRequestId());
    EXPECT_EQ(all->getSpaceFilter(), seeder.getSpaceFilter());
    EXPECT_EQ(0u, seeder.getInstanceNum());
    EXPECT_EQ(6u, seeder.getViewNum());
    EXPECT_TRUE(seeder.isViewNumSet());
}

TEST_F(BulkMessageTest, LoadAndCleanReadTheirOptionalItems) {
    Ref<LoadReq> load = decodeTo<LoadReq>("LoadReq", filled("LoadReq").whole());
    ASSERT_TRUE(load);
    ASSERT_EQ(2u, load->getEntryList()->size());
    load->setTupleDef(space.def.get());
    EXPECT_EQ(space.def.get(), load->getEntryList()->get(1)->getValueTuple()->getTupleDef());
    // Reading a request without a list into one that held a list drops it.
    Block empty = filled("LoadReq");
    empty.items[1] = TestWire::bytes("00");
    ASSERT_EQ(0, TestWire::decode(*load, empty.whole()));
    EXPECT_EQ(nullptr, load->getEntryList());
    empty.items[1] = TestWire::bytes("12");
    EXPECT_FALSE(decodeAs("LoadReq", empty.whole()));

    Block clean = filled("CleanReq");
    clean.items[2] = TestWire::bytes("05 0000000000000001");
    Ref<CleanReq> read = decodeTo<CleanReq>("CleanReq", clean.whole());
    ASSERT_TRUE(read);
    EXPECT_EQ(CleanReq::PUT_UPDATE, read->getUpdateType());
    EXPECT_EQ(nullptr, read->getUpdateEntryId());
    EXPECT_TRUE(read->isWriteReq());
    // An acknowledgement of a clean is its header around a plain one.
    EXPECT_EQ(TestWire::bytes("10 00000009") + std::string("CleanAck", 9) + encode(SpaceAck(read.get())) +
                  TestWire::bytes("11"),
              encode(CleanAck(read.get())));
}

}  // namespace

namespace {

using namespace TestMessages;
using Core::Ref;

class SyncAndCountTest : public ::testing::Test {
protected:
    Fixture space;
};

TEST_F(SyncAndCountTest, TriggersCarryOnlyRequestsAsTheirWaitingRequest) {
    TriggerSyncReq trigger(space.id(1).get(), space.key.get());
    Block b = split(encode(trigger));
    EXPECT_EQ(TestWire::bytes("00"), b.items[1]);
    EXPECT_FALSE(trigger.isWriteReq());
    b.items[1] = encode(*space.id(3));
    EXPECT_FALSE(decodeAs("TriggerSyncReq", b.whole()));
    TriggerSyncAck empty(&trigger, nullptr);
    Block ack = split(encode(empty));
    EXPECT_EQ(TestWire::bytes("00"), ack.items[1]);
    EXPECT_EQ(TestWire::bytes("00"), ack.items[2]);
    // The dumps show the sync flag and no more.
    Ref<SyncReq> sync(new SyncReq(space.id(1).get(), space.entry(8).get(), true));
    EXPECT_TRUE(sync->isWriteReq());
    EXPECT_EQ(space.tuple->getDigest(), sync->getDigest());
    std::ostringstream out;
    sync->streamOut(out, Core::FORMAT_EXPANDED, 0);
    EXPECT_EQ(0u, out.str().find("<SyncReq>\n\t<SpaceReq>\n"));
    EXPECT_NE(std::string::npos, out.str().find("\n\t<is_on_demand> true </is_on_demand>\n</SyncReq>"));
    std::ostringstream ackOut;
    SyncAck(sync.get(), true).streamOut(ackOut, Core::FORMAT_EXPANDED, 0);
    EXPECT_EQ("<SyncAck>\n</SyncAck>", ackOut.str());
}

TEST_F(SyncAndCountTest, CountsOfAllCopiesTravelAsTheSameBitsUnderEachTag) {
    GetAllEntryCountReq all;
    space.base(&all, false);
    all.setEntryInstanceNum(-1);
    EXPECT_EQ(TestWire::bytes("04 ffffffff"), split(encode(all)).items[2]);
    GetEntryCountReq seeder(space.id(2).get(), &all, 3);
    Block b = split(encode(seeder));
    EXPECT_EQ(TestWire::bytes("08 ffffffff"), b.items[2]);
    // The seeder's count names the count of the whole space as its parent.
    EXPECT_EQ(all.getRequestId(), seeder.getParentRequestId());
    // Each reader takes only its own tag.
    b.items[2] = TestWire::bytes("04 ffffffff");
    EXPECT_FALSE(decodeAs("GetEntryCountReq", b.whole()));
    GetEntryCountReq orphan(space.id(2).get(), nullptr, 3);
    Block o = split(encode(orphan));
    EXPECT_EQ(TestWire::bytes("00"), o.items[3]);
    EXPECT_EQ(TestWire::bytes("00"), o.items[4]);
}

}  // namespace

namespace {

using namespace TestMessages;
using Core::Ref;

class WholeSpaceMessageTest : public ::testing::Test {
protected:
    Fixture space;
    Block filled(const char* name) {
        for (const Case& c : allCases())
            if (std::string(c.name) == name) return split(encode(*c.make(space, true)));
        ADD_FAILURE() << name;
        return Block();
    }
};

TEST_F(WholeSpaceMessageTest, MapsReadOnlyIntoTheirOwnKind) {
    MapReq named(space.id(1).get(), "tuple_size");
    Ref<MapReq> read = decodeTo<MapReq>("MapReq", encode(named));
    ASSERT_TRUE(read);
    EXPECT_EQ(Core::Value("tuple_size"), read->getName());
    EXPECT_TRUE(read->getValue("nothing").isNone());
    const std::string hash = encode(*space.hashOf("name", Core::Value("tuple_size")));
    const struct {
        const char* name;
        size_t item;
    } maps[] = {{"MapReq", 1}, {"MapAck", 1}, {"GenericManyReq", 1}, {"GenericReq", 1}, {"GenericAck", 5}};
    Ref<Core::TreeMap> tree(new Core::TreeMap());
    tree->insert(Core::Value("name"), Core::Value("x"));
    for (const auto& m : maps) {
        Block b = filled(m.name);
        b.items.at(m.item) = std::string(m.name) == "MapReq" ? hash : encode(*tree);
        EXPECT_FALSE(decodeAs(m.name, b.whole())) << m.name;
    }
}

TEST_F(WholeSpaceMessageTest, GenericAndObjectAnswersReadTheirOptionalParts) {
    Ref<GenericManyReq> parent(new GenericManyReq(space.id(9).get(), space.hashOf("$method", Core::Value("min")).get()));
    GenericReq part(space.id(1).get(), parent.get());
    EXPECT_EQ(parent->getParams(), part.getParams());
    EXPECT_EQ(parent->getRequestId(), part.getParentRequestId());
    EXPECT_EQ(Core::Value("min"), part.getMethod());
    Block b = split(encode(part));
    EXPECT_EQ(TestWire::bytes("00"), b.items[2]);
    EXPECT_EQ(encode(*space.id(9)), b.items[3]);
    Ref<GenericReq> cut = decodeTo<GenericReq>("GenericReq", b.join(2));
    ASSERT_TRUE(cut);
    EXPECT_EQ(nullptr, cut->getParentRequestId());
    b.items[2] = TestWire::bytes("01 00");
    EXPECT_FALSE(decodeAs("GenericReq", b.whole()));

    // Without an object the end tag follows the base block directly.
    PutReq request;
    space.base(&request, false);
    ObjectAck none(&request, nullptr);
    EXPECT_EQ(TestWire::bytes("10 0000000a") + std::string("ObjectAck", 10) + encode(SpaceAck(&request)) +
                  TestWire::bytes("11"),
              encode(none));
    Block unknown = split(encode(none));
    EXPECT_FALSE(decodeAs("ObjectAck", unknown.join(1, TestWire::bytes("10 00000008") + std::string("NoSuchO", 8) +
                                                           TestWire::bytes("11"))));
    // Entry lists keep their copy number's default when cut after the text.
    Ref<GetEntriesReq> entries = decodeTo<GetEntriesReq>("GetEntriesReq", filled("GetEntriesReq").join(3));
    ASSERT_TRUE(entries);
    EXPECT_EQ(0u, entries->getEntryInstanceNum());
    EXPECT_EQ("name = 'seven'", entries->getFilter().str());
    EXPECT_FALSE(GetSpaceStateReq(space.id(1).get()).isWriteReq());
    EXPECT_TRUE(entries->isWriteReq());
}

TEST_F(WholeSpaceMessageTest, MemberInvocationsKeepTheSecondCopyOfTheirTexts) {
    InvokeMemberReq none(space.id(1).get(), Fixture::member(7), nullptr, "inv", "s");
    Block b = split(encode(none));
    // Inside the base block and again after the member id: no context.
    EXPECT_EQ(TestWire::bytes("00"), split(b.items[0]).items[1]);
    EXPECT_EQ(TestWire::bytes("00"), b.items[5]);
    b.items[6] = TestWire::bytes("0e 00000006") + std::string("other", 6);
    Ref<InvokeMemberReq> read = decodeTo<InvokeMemberReq>("InvokeMemberReq", b.whole());
    ASSERT_TRUE(read);
    EXPECT_EQ("other", read->getInvocable().str());
    EXPECT_EQ("s", read->getSpaceName().str());
    EXPECT_EQ(Fixture::member(7), read->getMemberId());
    EXPECT_TRUE(read->isDoRelay());
    read = decodeTo<InvokeMemberReq>("InvokeMemberReq", b.join(7));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->isDoRelay());
    // A plain invocation cut after its context has both texts empty.
    Block plain = filled("InvokeReq");
    Ref<InvokeReq> bare = decodeTo<InvokeReq>("InvokeReq", plain.join(2));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->getInvocable().isEmpty() && bare->getSpaceName().isEmpty());
    // The key invocation is the base block under a second header.
    InvokeKeyReq key(space.id(1).get(), space.key.get(), nullptr, "inv", "s");
    InvokeReq same(space.id(1).get(), space.key.get(), space.key->getDigest(), nullptr, "inv", "s");
    same.setForReady(true);
    EXPECT_EQ(TestWire::bytes("10 0000000d") + std::string("InvokeKeyReq", 13) + encode(same) + TestWire::bytes("11"),
              encode(key));
    // An answer's result must be there and be a result.
    Block rsp = filled("InvokeRsp");
    rsp.items[1] = encode(*space.id(3));
    EXPECT_FALSE(decodeAs("InvokeRsp", rsp.whole()));
    Ref<InvokeRsp> answer = decodeTo<InvokeRsp>("InvokeRsp", filled("InvokeRsp").join(2));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->isFromRemoteClient());
    EXPECT_EQ(Fixture::member(7), answer->getResult()->getMemberId());
}

}  // namespace

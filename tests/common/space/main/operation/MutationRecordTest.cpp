#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/space/main/EntryFixtures.h"
#include "common/space/main/operation/OpList.h"
#include "common/space/main/operation/PutEntryOp.h"
#include "common/space/main/operation/PutOp.h"
#include "common/space/main/operation/TakeEntryOp.h"
#include "common/space/main/operation/TakeOp.h"
#include "core/collection/HashMap.h"
#include "support/Wire.h"

namespace {

using Core::Ref;

std::string dump(const Core::Object& o) {
    std::ostringstream out;
    o.streamOut(out, Core::FORMAT_EXPANDED, 0);
    return out.str();
}

class MutationRecordTest : public ::testing::Test {
protected:
    Ref<Core::TupleDef> def = TestEntries::makeDef();
    Ref<Core::Tuple> tuple = TestEntries::makeTuple(def.get(), 7, "seven");
};

TEST_F(MutationRecordTest, TupleRecordsCarryMapsOfThePresentFields) {
    PutOp put("s", tuple.get(), nullptr, 500);
    put.setEntryTime(99);
    EXPECT_EQ(2u, put.getNewTuple()->size());
    const std::string bytes = TestWire::encode(put);
    Ref<PutOp> read(new PutOp());
    ASSERT_EQ(0, TestWire::decode(*read, bytes));
    EXPECT_EQ(nullptr, read->getOldTuple());
    EXPECT_EQ(500, read->getEntryTtl());
    EXPECT_EQ(0, read->getEntryTime());
    EXPECT_EQ(std::string::npos, dump(put).find("old_tuple"));
    // Cut where the TTL is due: the default -1.
    const std::string cut = bytes.substr(0, bytes.size() - 10) + TestWire::bytes("11");
    Ref<PutOp> early(new PutOp());
    ASSERT_EQ(0, TestWire::decode(*early, cut));
    EXPECT_EQ(-1, early->getEntryTtl());

    // A field without a value is absent from the map.
    Ref<Core::Tuple> sparse(new Core::Tuple(def.get()));
    Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Core::Value("id"), Core::Value(3L));
    ASSERT_FALSE(sparse->fromMap(values.get(), false));
    TakeOp take("s", sparse.get());
    EXPECT_EQ(1u, take.getOldTuple()->size());
    TakeOp empty("s", nullptr);
    EXPECT_NE(std::string::npos, dump(empty).find("\t\t<num_fields> 0 </num_fields>\n"));
}

TEST_F(MutationRecordTest, ListsHoldOnlyRecords) {
    OpList list;
    list.push_back(Ref<Op>(new PutOp("s", tuple.get(), tuple.get(), 1)));
    list.push_back(Ref<Op>(new TakeOp("s", tuple.get())));
    Ref<Entry> entry(new Entry());
    entry->setEntryId(TestEntries::makeId(4).get());
    entry->setRequestId(TestEntries::makeId(5).get());
    entry->setValueTuple(tuple.get());
    list.push_back(Ref<Op>(new PutEntryOp("s", entry.get(), nullptr)));
    list.push_back(Ref<Op>(new TakeEntryOp("s", entry.get())));
    const std::string bytes = TestWire::encode(list);
    OpList read;
    ASSERT_EQ(0, TestWire::decode(read, bytes));
    ASSERT_EQ(4u, read.size());
    EXPECT_STREQ("PutEntryOp", read[2]->getCommonType().getName());
    EXPECT_EQ(nullptr, dynamic_cast<PutEntryOp*>(read[2].get())->getOldEntry());
    EXPECT_EQ("<OpList>\n</OpList>", dump(read));
    EXPECT_EQ(std::string::npos, dump(*read[2]).find("old_entry"));

    for (const std::string& stranger : {TestWire::bytes("0e 00000002 78 00"), TestWire::encode(Core::HashMap())}) {
        OpList bad;
        EXPECT_EQ(-1, TestWire::decode(bad, TestWire::bytes("10 00000007") + std::string("OpList", 7) + stranger +
                                                 TestWire::bytes("11")));
    }
}

}  // namespace
